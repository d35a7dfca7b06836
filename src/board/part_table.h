#pragma once
// What the family state machines need to know about each part beyond what
// the board shows: command decoding, erase layout, protection and timing.
#include <cstdint>
#include <span>

#include "board/flash_chip.h"

namespace board {

enum class Family : uint8_t {
    page_write,  // AA/55 unlock, page loads under software data protection
    jedec,       // AA/55 unlock, byte program, sector, block and chip erase
    fwh,         // one-byte commands with a status register
    sst28,       // one-byte commands behind the seven-read protection
};

// What identification mode shows at A1 = 1 and whether A8 selects the IDs.
enum class IdLayout : uint8_t {
    plain,         // A0 picks manufacturer or device
    lockout_at_2,  // offset 2 bit 0: boot block locked out
    protect_at_2,  // offset 2: protection of the block addressed
    eon,           // 0 and 1 read 7Fh, the IDs sit at 100h and 101h
};

struct PartModel {
    PartInfo info;
    Family family;
    uint32_t decode;  // command address bits compared
    IdLayout id_layout;
    bool six_cycle_id;                 // AA/55/80/AA/55/60 also enters identification
    bool chip_erase;                   // has a chip erase command
    bool boot_lockout;                 // honours the boot_lockout knob (top 16 KB)
    uint32_t page;                     // page-write parts: page size
    uint32_t sector;                   // unit of the sector erase command; 0: the block layout
    std::span<const uint32_t> layout;  // block sizes bottom up
    uint32_t block;                    // unit of the block erase command (50h or 20h/D0h); 0: none
    uint32_t lock_unit;                // lock register spacing; 0: no lock registers
    uint32_t program_ns;               // byte program or page write
    uint32_t load_timeout_ns;
    uint32_t sector_erase_ns;
    uint32_t large_erase_ns;  // erase of a block larger than 64 KB
    uint32_t block_erase_ns;
    uint64_t chip_erase_ns;
};

std::span<const PartModel> part_models();
// The model of a part by its identification pair; nullptr if none.
const PartModel* find_model(uint8_t manufacturer, uint8_t device);

struct ChipRange {
    uint32_t start;
    uint32_t end;  // one past the last byte
};

// The unit the sector erase command (30h) erases around offset.
ChipRange sector_of(const PartModel& part, uint32_t offset);
// The smallest unit the part erases or writes: what a protection covers.
ChipRange protect_unit_of(const PartModel& part, uint32_t offset);

}  // namespace board
