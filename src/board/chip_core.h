#pragma once
// What every family shares: the array with the knobs that guard it, the
// busy period on the virtual clock and its toggling status byte.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "board/flash_chip.h"
#include "board/part_table.h"
#include "board/virtual_clock.h"

namespace board {

class ChipCore {
public:
    ChipCore(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs, ChipObserver& observer);

    const PartModel& part() const { return part_; }
    uint32_t offset_of(uint32_t phys) const { return phys & (part_.info.size - 1); }
    uint8_t array_at(uint32_t offset) const { return array_[offset]; }

    bool busy() const { return vclock_now_ns() < busy_until_; }
    // Array reads answered from the bytes once the busy period is over.
    PlainReads array_reads() const { return {array_.data(), busy_until_, nullptr, part_.info.size - 1}; }
    // The same, and before that the toggling busy status of `busy_status`.
    PlainReads toggling_reads() { return {array_.data(), busy_until_, &toggle_, part_.info.size - 1, busy_bit7_}; }
    // A read while busy: bit 6 toggles from read to read, bit 7 is the
    // complement of the programmed bit 7 (0 during an erase).
    uint8_t busy_status();

    // A read in identification mode.
    uint8_t id_byte(uint32_t offset) const;

    // Whether boot_lockout or protected_blocks cover any byte of the range.
    bool guarded(ChipRange range) const;

    // New = old AND value, stuck bits staying 1. False if refused.
    bool program(uint32_t offset, uint8_t value);
    // Sets the range to FFh except its guarded units. False if all is guarded.
    bool erase(ChipRange range, ChipOperationKind kind, uint64_t ns);
    // Replaces a page: loaded bytes as given, the rest FFh; `last` is the
    // byte loaded last, whose bit 7 the busy status inverts.
    bool write_page(uint32_t start, std::span<const uint8_t> bytes, std::span<const uint8_t> loaded, uint8_t last,
                    uint64_t start_ns);

private:
    void start_busy(uint64_t start_ns, uint64_t ns, uint8_t bit7);
    uint8_t stuck_mask(uint32_t offset) const;

    const PartModel& part_;
    std::span<uint8_t> array_;
    ChipObserver& observer_;
    std::vector<std::pair<uint32_t, uint8_t>> stuck_;
    std::vector<ChipRange> guarded_;  // sorted by start
    bool locked_out_ = false;
    uint64_t busy_until_ = 0;
    uint8_t busy_bit7_ = 0;
    uint8_t toggle_ = 0;
};

}  // namespace board
