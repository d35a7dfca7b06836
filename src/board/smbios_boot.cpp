/*
 * Builds the SMBIOS table that POST places in the shadow at boot. The running BIOS's version, date
 * and chip size fill the default structures, and the chip's DMI items go over them when the block
 * was found intact. When the block is unusable, or its table would pass the entry point's length
 * field, the defaults alone are placed. The returned phrase says which case was taken.
 */
#include "board/smbios_boot.h"

#include "board/smbios_entry.h"
#include "board/smbios_table.h"
#include "romkit/bios_probe.h"

namespace board {

RunningBios running_bios(std::span<const uint8_t> shadow, uint32_t chip_size) {
    return {romkit::probe_bios_version(shadow), romkit::probe_bios_date(shadow), chip_size};
}

namespace {

bool block_usable(const romkit::DmiReport& dmi) {
    return dmi.area_found && dmi.signature && dmi.checksum_ok && dmi.problem.empty();
}

std::string structures(const SmbiosTable& table) { return std::to_string(table.count) + " structures"; }

}  // namespace

std::string build_boot_smbios(std::span<uint8_t> shadow, uint32_t chip_size, const romkit::DmiReport& dmi) {
    const RunningBios bios = running_bios(shadow, chip_size);
    const SmbiosTable defaults = build_smbios_table(bios, {});
    if (!block_usable(dmi)) {
        place_smbios(shadow, defaults);
        return "SMBIOS table of the defaults alone (" + structures(defaults) + ")";
    }
    const SmbiosTable table = build_smbios_table(bios, dmi.items);
    // The defaults are built first so either refusal can fall back on them without another build.
    if (table.bytes.size() > SMBIOS_TABLE_ROOM) {
        place_smbios(shadow, defaults);
        return "SMBIOS table of the defaults alone (the DMI block's would pass 64 KB)";
    }
    place_smbios(shadow, table);
    return "SMBIOS table from the DMI block (" + structures(table) + ")";
}

}  // namespace board
