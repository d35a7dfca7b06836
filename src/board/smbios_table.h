#pragma once
// The SMBIOS structure table POST builds: the board's defaults, with the
// items of the chip's DMI block over them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "romkit/image_report.h"

namespace board {

// What the running BIOS says of itself (type 0).
struct RunningBios {
    std::string version;    // "1.00"
    std::string date;       // "06/15/1999"
    uint32_t rom_size = 0;  // bytes of the chip
};

struct SmbiosTable {
    std::vector<uint8_t> bytes;  // the structures, end-of-table included
    uint16_t count = 0;          // structures
    uint16_t largest = 0;        // bytes of the largest structure
};

// The table from the defaults and `items` (none: the defaults alone).
// Items for the BIOS's version and date, and for the end-of-table type,
// are not applied: the running BIOS describes itself.
SmbiosTable build_smbios_table(const RunningBios& bios, std::span<const romkit::DmiItem> items);

}  // namespace board
