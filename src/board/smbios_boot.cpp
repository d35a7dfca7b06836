#include "board/smbios_boot.h"

#include <string_view>

#include "board/firmware_layout.h"
#include "board/smbios_entry.h"
#include "board/smbios_table.h"

namespace board {

namespace {

constexpr uint32_t BANNER_OFFSET = 0x1E800;  // F000h:E800h in the shadow
constexpr uint32_t BANNER_SHOWN = 80;
constexpr std::string_view VERSION_WORD = "Version ";
constexpr size_t YEAR_AT = 6;  // in "mm/dd/yy"

// The banner's "... BIOS Version 1.01" gives "1.01".
std::string bios_version(std::span<const uint8_t> shadow) {
    const std::string banner = shadow_text(shadow, BANNER_OFFSET, BANNER_SHOWN);
    const size_t at = banner.rfind(VERSION_WORD);
    return at == std::string::npos ? banner : banner.substr(at + VERSION_WORD.size());
}

// The date behind the reset vector with the four-digit year SMBIOS asks for.
std::string bios_date(std::span<const uint8_t> shadow) {
    std::string date = shadow_text(shadow, SHADOW_DATE_OFFSET, SHADOW_DATE_LENGTH);
    const bool two_digit_year = date.size() == YEAR_AT + 2 && date[YEAR_AT] >= '0' && date[YEAR_AT] <= '9';
    if (two_digit_year) date.insert(YEAR_AT, date[YEAR_AT] >= '8' ? "19" : "20");
    return date;
}

}  // namespace

RunningBios running_bios(std::span<const uint8_t> shadow, uint32_t chip_size) {
    return {bios_version(shadow), bios_date(shadow), chip_size};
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
    if (table.bytes.size() > SMBIOS_TABLE_ROOM) {
        place_smbios(shadow, defaults);
        return "SMBIOS table of the defaults alone (the DMI block's would pass 64 KB)";
    }
    place_smbios(shadow, table);
    return "SMBIOS table from the DMI block (" + structures(table) + ")";
}

}  // namespace board
