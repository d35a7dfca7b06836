#pragma once
// Where the SMBIOS table lives in the shadow, its "_SM_" entry point, and
// the way an operating system finds them again.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/smbios_table.h"

namespace board {

// Free in both a main BIOS's shadow and a recovery boot's: romkit's
// structures sit from F000h:C400h up, the boot block from F000h:C000h.
constexpr uint32_t SMBIOS_ENTRY_ADDRESS = 0xF0000;
constexpr uint32_t SMBIOS_TABLE_ADDRESS = 0xE0000;
constexpr uint32_t SMBIOS_TABLE_ROOM = 0xFFFF;  // the entry point's length field
constexpr uint32_t SMBIOS_ENTRY_SIZE = 0x1F;

// Writes the table and its entry point into the shadow (E0000h-FFFFFh).
void place_smbios(std::span<uint8_t> shadow, const SmbiosTable& table);

struct FoundSmbios {
    std::vector<uint8_t> entry;  // SMBIOS_ENTRY_SIZE bytes
    std::vector<uint8_t> table;
};

// The entry point as an operating system finds it (a 16-byte boundary in
// segment F000h, both checksums good) and the table it leads to; or why not.
std::optional<FoundSmbios> find_smbios(std::span<const uint8_t> shadow, std::string& why_not);

// The table as `dmidecode --dump-bin` writes it: the entry point at 0 with
// its table address made 20h, the table from 20h.
std::vector<uint8_t> smbios_dump(const FoundSmbios& found);

}  // namespace board
