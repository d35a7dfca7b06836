// SST28SF040A: one-byte commands, 256-byte sectors, and a protection that
// only a fixed series of seven reads lifts or sets again.
#include <array>

#include "board/chip_command_bytes.h"
#include "board/chip_core.h"
#include "board/chip_families.h"

namespace board {

namespace {

// A protection change needs these six reads in order, followed by a seventh read at unprotect_last
// or protect_last.
constexpr std::array<uint32_t, 6> guard_reads = {0x1823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419};
constexpr uint32_t unprotect_last = 0x041A;
constexpr uint32_t protect_last = 0x040A;

class Sst28Chip final : public FlashChip {
public:
    Sst28Chip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs, ChipObserver& observer)
        : core_(part, array, knobs, observer) {}

    // Reads while busy return before the guard tracker runs, so they neither advance nor break the
    // sequence.
    uint8_t read(uint32_t phys) override {
        if (core_.busy()) return core_.busy_status();
        uint32_t offset = core_.offset_of(phys);
        follow_guard_reads(offset);
        return identifying_ ? core_.id_byte(offset) : core_.array_at(offset);
    }

    void write(uint32_t phys, uint8_t value) override {
        // Any write, even one ignored while busy, breaks a guard sequence in progress.
        guard_step_ = 0;
        if (core_.busy()) return;
        uint32_t offset = core_.offset_of(phys);
        Pending pending = pending_;
        pending_ = Pending::none;
        identifying_ = false;  // any command but 90h leaves identification
        const PartModel& part = core_.part();
        // The byte after a command is its confirm or data byte. A wrong confirm or a protected
        // chip drops the command with no status and leaves the chip idle.
        switch (pending) {
        case Pending::sector_erase:
            if (value == SST28_SECTOR_ERASE_CONFIRM && !protected_)
                core_.erase(sector_of(part, offset), ChipOperationKind::sector_erase, part.sector_erase_ns);
            return;
        case Pending::chip_erase:
            if (value == SST28_CHIP_ERASE_CONFIRM && !protected_)
                core_.erase({0, part.info.size}, ChipOperationKind::chip_erase, part.chip_erase_ns);
            return;
        case Pending::program:
            if (!protected_) core_.program(offset, value);
            return;
        case Pending::none: break;
        }
        // An unknown byte leaves the chip idle, reading the array.
        if (value == SST28_READ_ID) identifying_ = true;
        else if (value == SST28_SECTOR_ERASE) pending_ = Pending::sector_erase;
        else if (value == SST28_CHIP_ERASE) pending_ = Pending::chip_erase;
        else if (value == SST28_PROGRAM) pending_ = Pending::program;
    }

    uint8_t register_read(uint32_t) override { return 0xFF; }
    void register_write(uint32_t, uint8_t) override {}

private:
    enum class Pending : uint8_t { none, sector_erase, chip_erase, program };

    void follow_guard_reads(uint32_t offset) {
        // After six matches the seventh read decides, then the tracker restarts. A mismatched read
        // that itself equals the first guard address counts as step one, so reads of 1823h, 1820h,
        // 1823h leave the tracker at step 1.
        if (guard_step_ == guard_reads.size()) {
            if (offset == unprotect_last) protected_ = false;
            else if (offset == protect_last) protected_ = true;
            guard_step_ = 0;
        } else if (offset == guard_reads[guard_step_]) {
            ++guard_step_;
            // Returning here skips the restart check, since a match has already advanced the step.
            return;
        } else {
            guard_step_ = 0;
        }
        if (offset == guard_reads[0]) guard_step_ = 1;
    }

    ChipCore core_;
    Pending pending_ = Pending::none;
    // The chip starts protected, so erase and program are refused until the unprotect sequence is
    // read.
    bool protected_ = true;  // protected after power-up
    size_t guard_step_ = 0;
};

}  // namespace

std::unique_ptr<FlashChip> make_sst28_chip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs,
                                           ChipObserver& observer) {
    return std::make_unique<Sst28Chip>(part, array, knobs, observer);
}

}  // namespace board
