#include "flash/family_choice.h"

#include <array>

namespace {

struct FamilyRow {
    uint16_t type;
    Family family;
};

constexpr std::array<FamilyRow, 13> FAMILIES{{
    {0x11, Family::page},
    {0x14, Family::sector},
    {0x32, Family::sector_b},
    {0x33, Family::sector_b},
    {0x36, Family::sector_b},
    {0x38, Family::sector_b},
    {0x34, Family::sst28},
    {0x21, Family::boot_block},
    {0x22, Family::boot_block},
    {0x31, Family::fwh},
    {0x37, Family::fwh},
    {0x35, Family::uniform},
    {0x39, Family::uniform},
}};

}  // namespace

Family chip_family(uint16_t type) {
    for (const FamilyRow& row : FAMILIES)
        if (row.type == type) return row.family;
    return Family::none;
}

uint32_t region_step(uint16_t type, uint16_t variant, uint16_t no_erase) {
    if (type == 0x11) return variant == 2 ? 256 : 128;
    if (no_erase != 0) return 1;
    switch (type) {
    case 0x14:
        // The SST49LF020 (variant 3) is erased in 512-byte steps, but each step
        // clears its whole 4 KB sector, so its regions must hold whole sectors.
        return variant == 2 || variant == 3 ? 4096 : 512;
    case 0x32:
    case 0x36:
    case 0x38:
        return 4096;
    case 0x33:
        return 1024;
    case 0x34:
        return 256;
    default:
        return 1;
    }
}
