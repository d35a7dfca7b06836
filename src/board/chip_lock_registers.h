#pragma once
// Block lock registers of the firmware-hub and LPC parts, 4 MB below the
// chip: one per lock unit at unit offset + 2. Bit 0 write lock, bit 1
// lock-down (the register ignores writes until power-up), bit 2 read lock.
// They power up write-locked with every attach of the board.
#include <cstdint>
#include <vector>

#include "board/part_table.h"

namespace board {

class LockRegisters {
public:
    LockRegisters(const PartModel& part, bool lockdown);

    // `offset` is the cycle's address folded into the chip's size.
    uint8_t read(uint32_t offset) const;
    void write(uint32_t offset, uint8_t value);

    bool write_locked(ChipRange range) const;
    bool read_locked(uint32_t offset) const;
    bool any_read_locked() const;

private:
    bool is_register(uint32_t offset) const;

    uint32_t unit_;
    std::vector<uint8_t> registers_;
};

}  // namespace board
