/*
 * Works out the fitted flash part by trying up to five ID probes in a fixed order, stopping at the
 * first whose manufacturer and device codes are in the device table. The match sets chip_type and,
 * unless it is marked VARIANT_KEPT, chip_variant. flash_size then comes from the current part,
 * with a fixed fallback, and show_flash_name prints the result.
 */
#include <cstdint>

#include "console/console.h"
#include "flash/chip_parts.h"
#include "flash/device_table.h"
#include "flash/flash.h"
#include "machine/flash_bus.h"

uint16_t chip_type = 0;
uint16_t chip_variant = 0;
uint32_t flash_size = 0;

namespace {

constexpr uint32_t NO_CHIP_SIZE = 262144;

void recognise(Probe probe, ChipId id) {
    const DeviceEntry* entry = find_device(probe, id.manufacturer, id.device);
    if (entry == nullptr) {
        return;
    }
    chip_type = entry->type;
    // A kept variant stays at the 0 that identify_flash_chip set.
    if (entry->variant != VARIANT_KEPT) {
        chip_variant = static_cast<uint16_t>(entry->variant);
    }
}

}  // namespace

void identify_flash_chip() {
    chip_type = 0;
    chip_variant = 0;
    hook_open();
    recognise(Probe::direct, probe_id_direct());
    if (chip_type == 0) {
        recognise(Probe::six_cycle, probe_id_six_cycle());
    }
    if (chip_type == 0) {
        recognise(Probe::jedec, probe_id_jedec());
    }
    if (chip_type == 0) {
        recognise(Probe::jedec_top128k, probe_id_jedec_top128k());
    }
    if (chip_type == 0) {
        recognise(Probe::extended, probe_id_extended());
    }
    hook_close();
    const ChipPart* part = current_part();
    flash_size = part != nullptr ? part->size : NO_CHIP_SIZE;
}

void show_flash_name() {
    con_clear_row(screen_row);
    con_put_text(ATTR_NORMAL, "Flash Memory: ");
    const char* name = chip_name(chip_type, chip_variant);
    if (name != nullptr) {
        con_put_text(ATTR_VALUE, name);
    } else {
        con_put_text(ATTR_ERROR, "UNKNOWN");
    }
}
