#include "flash/chip_parts.h"

#include <array>

#include "flash/flash.h"
#include "flash/flash_families.h"

namespace {

constexpr uint32_t K = 1024;

// Upper ends of the boot-block parts' blocks, bottom up: 128, 96, 8, 8, 16 KB
// and 64, 64, 64, 32, 8, 8, 16 KB.
constexpr std::array<uint32_t, 5> BLOCKS_128_96{0x20000, 0x38000, 0x3A000, 0x3C000, 0x40000};
constexpr std::array<uint32_t, 7> BLOCKS_64_64_64{0x10000, 0x20000, 0x30000, 0x38000, 0x3A000, 0x3C000, 0x40000};

constexpr uint8_t AT49F002T_RULES = PART_KEEPS_PARAMETERS | PART_WHOLE_CHIP;
constexpr LockRegisters NO_LOCK = LockRegisters::none;

// Steps are the page (page family), the erase sector (sector families) or the
// block (block families). A write without erase programs single bytes, so
// only the page family keeps its step then. The SST49LF020 erases 512 bytes
// at a time, but each step clears its whole 4 KB sector, so its regions must
// hold whole sectors.
// clang-format off
constexpr std::array<ChipPart, 37> PARTS{{
    // type, variant, size, family, step, region step, without erase, lock registers, blocks, flags
    {0x01, 0, 128 * K, nullptr, 0, 1, 1, NO_LOCK, {}, 0},
    {0x01, 1, 128 * K, nullptr, 0, 1, 1, NO_LOCK, {}, 0},
    {0x01, 2, 128 * K, nullptr, 0, 1, 1, NO_LOCK, {}, 0},
    {0x02, 0, 128 * K, nullptr, 0, 1, 1, NO_LOCK, {}, 0},
    {0x03, 0, 128 * K, nullptr, 0, 1, 1, NO_LOCK, {}, 0},
    {0x04, 0, 128 * K, nullptr, 0, 1, 1, NO_LOCK, {}, 0},
    {0x13, 0, 256 * K, nullptr, 0, 1, 1, NO_LOCK, {}, 0},
    {0x11, 0, 256 * K, write_page_family, 128, 128, 128, NO_LOCK, {}, 0},      // SST 29EE020
    {0x11, 1, 256 * K, write_page_family, 128, 128, 128, NO_LOCK, {}, 0},      // Winbond W29C020
    {0x11, 2, 256 * K, write_page_family, 256, 256, 256, NO_LOCK, {}, 0},      // ATMEL AT29C020A
    {0x14, 0, 256 * K, write_sector_family, 512, 512, 1, NO_LOCK, {}, 0},      // IMT IM29F002T
    {0x14, 1, 256 * K, write_sector_family, 512, 512, 1, NO_LOCK, {}, 0},      // MOSEL V29C51002T
    {0x14, 2, 256 * K, write_sector_family, 4096, 4096, 1, NO_LOCK, {}, 0},    // SST SST39SF020
    {0x14, 3, 256 * K, write_sector_family, 512, 4096, 1, NO_LOCK, {}, 0},     // SST SST49LF020
    {0x21, 0, 256 * K, write_boot_block_family, 0, 1, 1, NO_LOCK, BLOCKS_128_96, AT49F002T_RULES},  // ATMEL AT49F002T
    {0x21, 1, 256 * K, write_boot_block_family, 0, 1, 1, NO_LOCK, BLOCKS_128_96, 0},  // PMC PM29F002T
    {0x21, 2, 256 * K, write_boot_block_family, 0, 1, 1, NO_LOCK, BLOCKS_128_96, 0},  // Winbond W49F002U
    {0x22, 0, 256 * K, write_boot_block_family, 0, 1, 1, NO_LOCK, BLOCKS_64_64_64, PART_WINDOW_256K},  // SGS-THOMSON M29F002T
    {0x22, 1, 256 * K, write_boot_block_family, 0, 1, 1, NO_LOCK, BLOCKS_64_64_64, PART_WINDOW_256K},  // AMD Am29F002NT
    {0x22, 2, 256 * K, write_boot_block_family, 0, 1, 1, NO_LOCK, BLOCKS_64_64_64, PART_WINDOW_256K},  // MXIC MX29F002T
    {0x22, 3, 256 * K, write_boot_block_family, 0, 1, 1, NO_LOCK, BLOCKS_64_64_64, PART_WINDOW_256K},  // EON EN29F002T
    {0x22, 4, 256 * K, write_boot_block_family, 0, 1, 1, NO_LOCK, BLOCKS_64_64_64, PART_WINDOW_256K},  // HYUNDAI HY29F002T
    {0x22, 5, 256 * K, write_boot_block_family, 0, 1, 1, NO_LOCK, BLOCKS_64_64_64, PART_WINDOW_256K},  // AMIC A290021T
    {0x22, 6, 256 * K, write_boot_block_family, 0, 1, 1, NO_LOCK, BLOCKS_64_64_64, PART_WINDOW_256K},  // Winbond W49V002
    {0x31, 0, 256 * K, write_fwh_family, 64 * K, 1, 1, NO_LOCK, {}, 0},        // Intel 82802AA
    {0x31, 1, 512 * K, write_fwh_family, 64 * K, 1, 1, NO_LOCK, {}, 0},        // Intel 82802AB
    {0x31, 2, 1024 * K, write_fwh_family, 64 * K, 1, 1, NO_LOCK, {}, 0},       // Intel 82802AC
    {0x32, 0, 256 * K, write_sector_family_b, 4096, 4096, 1, LockRegisters::lpc_32k, {}, 0},  // SST 49LF002A
    {0x32, 1, 512 * K, write_sector_family_b, 4096, 4096, 1, NO_LOCK, {}, 0},  // SST 49LF004
    {0x33, 1, 512 * K, write_sector_family_b, 1024, 1024, 1, NO_LOCK, {}, 0},  // MOSEL V29C51004T
    {0x34, 1, 512 * K, write_sst28_family, 256, 256, 1, NO_LOCK, {}, 0},       // SST SST28SF040A
    {0x35, 0, 512 * K, write_uniform_family, 64 * K, 1, 1, NO_LOCK, {}, 0},    // AMD 29F040B
    {0x35, 1, 512 * K, write_uniform_family, 64 * K, 1, 1, NO_LOCK, {}, 0},    // MXIC 29F040
    {0x36, 1, 512 * K, write_sector_family_b, 4096, 4096, 1, LockRegisters::lpc_64k, {}, 0},  // SST 49LF004A
    {0x37, 1, 512 * K, write_fwh_family, 64 * K, 1, 1, NO_LOCK, {}, 0},        // ST M50FW040
    {0x38, 1, 512 * K, write_sector_family_b, 4096, 4096, 1, NO_LOCK, {}, 0},  // SST 39SF040
    {0x39, 1, 512 * K, write_uniform_family, 64 * K, 1, 1, NO_LOCK, {}, 0},    // EON EN29F040
}};
// clang-format on

}  // namespace

const ChipPart* chip_part(uint16_t type, uint16_t variant) {
    for (const ChipPart& part : PARTS)
        if (part.type == type && part.variant == variant) return &part;
    return nullptr;
}

const ChipPart* current_part() { return chip_part(chip_type, chip_variant); }
