#include <cstdint>

#include "flash/device_table.h"
#include "flash/flash.h"
#include "machine/flash_bus.h"

uint16_t chip_type = 0;
uint16_t chip_variant = 0;
uint32_t flash_size = 0;

namespace {

constexpr uint32_t SIZE_UNIT = 131072;

void recognise(Probe probe, ChipId id) {
    const DeviceEntry* entry = find_device(probe, id.manufacturer, id.device);
    if (entry == nullptr) {
        return;
    }
    chip_type = entry->type;
    if (entry->variant != VARIANT_KEPT) {
        chip_variant = static_cast<uint16_t>(entry->variant);
    }
}

// Chip size in 128 KB units: the type's size class, and for the two types
// whose parts differ in size, the variant.
uint32_t size_factor() {
    if (chip_type == 0) {
        return 2;
    }
    if (chip_type < 0x10) {
        return 1;
    }
    if (chip_type == 0x31 || chip_type == 0x32) {
        switch (chip_variant) {
        case 1:
            return 4;
        case 2:
            return 8;
        default:
            return 2;
        }
    }
    return chip_type > 0x30 ? 4 : 2;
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
    flash_size = size_factor() * SIZE_UNIT;
}
