/*
 * Keeps one lock byte per lock unit, sized as chip size over unit and powered up write-locked,
 * with lock-down added when the knob asks. A part whose unit is zero has no registers and answers
 * unlocked to every query. Register cycles reach a byte only at unit offset 2; other offsets read
 * FFh and ignore writes.
 */
#include "board/chip_lock_registers.h"

#include <algorithm>

namespace board {

namespace {
constexpr uint8_t write_lock = 0x01;
constexpr uint8_t lock_down = 0x02;
constexpr uint8_t read_lock = 0x04;
}  // namespace

LockRegisters::LockRegisters(const PartModel& part, bool lockdown)
    : unit_(part.lock_unit),
      registers_(unit_ == 0 ? 0 : part.info.size / unit_, lockdown ? write_lock | lock_down : write_lock) {}

bool LockRegisters::is_register(uint32_t offset) const { return unit_ != 0 && offset % unit_ == 2; }

uint8_t LockRegisters::read(uint32_t offset) const {
    return is_register(offset) ? registers_[offset / unit_] : uint8_t{0xFF};
}

void LockRegisters::write(uint32_t offset, uint8_t value) {
    if (!is_register(offset)) return;
    uint8_t& reg = registers_[offset / unit_];
    // Writes keep only bits 0-2, so writing FFh stores 07h; after that, lock-down refuses every
    // further write.
    if (!(reg & lock_down)) reg = value & (write_lock | lock_down | read_lock);
}

bool LockRegisters::write_locked(ChipRange range) const {
    if (unit_ == 0) return false;
    for (uint32_t u = range.start / unit_; u * unit_ < range.end && u < registers_.size(); ++u)
        if (registers_[u] & write_lock) return true;
    return false;
}

bool LockRegisters::read_locked(uint32_t offset) const {
    return unit_ != 0 && (registers_[offset / unit_] & read_lock);
}

bool LockRegisters::any_read_locked() const {
    return unit_ != 0 && std::ranges::any_of(registers_, [](uint8_t r) { return (r & read_lock) != 0; });
}

}  // namespace board
