// Firmware-hub parts and the other one-byte command sets with a status
// register: erase and program report through the status, not a toggle bit.
#include "board/chip_command_bytes.h"
#include "board/chip_core.h"
#include "board/chip_families.h"
#include "board/chip_lock_registers.h"

namespace board {

namespace {

// Bit 7 is never stored in status_. read adds it only when the core is idle, so while an erase or
// program runs, every address reads the error bits with bit 7 clear.
constexpr uint8_t status_ready = 0x80;
constexpr uint8_t status_erase_error = 0x20;
constexpr uint8_t status_program_error = 0x10;
constexpr uint8_t status_vpp_low = 0x08;
constexpr uint8_t status_locked = 0x02;

class FwhChip final : public FlashChip {
public:
    FwhChip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs, ChipObserver& observer)
        : core_(part, array, knobs, observer), locks_(part, knobs.fwh_lockdown), vpp_low_(knobs.vpp_low) {}

    // In id mode the address's lowest bit picks the byte: odd offsets give the device code and
    // even ones the manufacturer. In array mode a read-locked block reads 00h.
    uint8_t read(uint32_t phys) override {
        if (core_.busy()) return status_;
        uint32_t offset = core_.offset_of(phys);
        switch (mode_) {
        case Mode::array: return locks_.read_locked(offset) ? uint8_t{0x00} : core_.array_at(offset);
        case Mode::id: return (offset & 1) ? core_.part().info.device : core_.part().info.manufacturer;
        case Mode::status: break;
        }
        return status_ | status_ready;
    }

    // identifying_ is recomputed from mode_ after every write, even a write ignored while busy, so
    // after any write it matches id mode.
    void write(uint32_t phys, uint8_t value) override {
        take_command(phys, value);
        identifying_ = mode_ == Mode::id;
    }

    uint8_t register_read(uint32_t phys) override { return locks_.read(core_.offset_of(phys)); }
    void register_write(uint32_t phys, uint8_t value) override { locks_.write(core_.offset_of(phys), value); }
    // Reads go straight to the array only in array mode with no block read-locked. In id or status
    // mode, or with any read lock set, an empty PlainReads is returned instead.
    PlainReads plain_reads() override {
        if (mode_ != Mode::array || locks_.any_read_locked()) return {};
        return core_.array_reads();
    }

private:
    enum class Mode : uint8_t { array, id, status };
    enum class Pending : uint8_t { none, erase, program };

    // Two-cycle commands keep their first byte in pending_, which is cleared before the next write
    // is examined, so that write always ends the sequence. After a block erase command, the next
    // write erases only if it is the confirm byte, and either way the chip lands in status mode.
    void take_command(uint32_t phys, uint8_t value) {
        if (core_.busy()) return;  // reads show the status until the operation ends
        uint32_t offset = core_.offset_of(phys);
        Pending pending = pending_;
        pending_ = Pending::none;
        if (pending == Pending::erase) {
            mode_ = Mode::status;
            if (value == FWH_ERASE_CONFIRM) erase_block(offset);
            else status_ |= status_erase_error | status_program_error;  // command sequence error
            return;
        }
        if (pending == Pending::program) {
            mode_ = Mode::status;
            program(offset, value);
            return;
        }
        switch (value) {
        case FWH_READ_ID: mode_ = Mode::id; break;
        case FWH_READ_STATUS: mode_ = Mode::status; break;
        case FWH_CLEAR_STATUS: status_ = 0; break;
        case FWH_BLOCK_ERASE: pending_ = Pending::erase; break;
        case FWH_PROGRAM:
        case FWH_PROGRAM_ALTERNATE: pending_ = Pending::program; break;
        default:  // FFh and anything unknown: read-array
            mode_ = Mode::array;
            break;
        }
    }

    // Refuses a locked or guarded range with the error bit of its command;
    // a low Vpp refuses everything.
    bool refused(ChipRange range, uint8_t error_bit) {
        // Locks are checked before Vpp, so a locked or guarded range reports only its error bit
        // plus the locked bit, even when Vpp is also low.
        if (locks_.write_locked(range) || core_.guarded(range)) {
            status_ |= error_bit | status_locked;
            return true;
        }
        if (vpp_low_) {
            status_ |= status_vpp_low;
            return true;
        }
        return false;
    }

    void erase_block(uint32_t offset) {
        // Rounds down to the block start, which assumes a power-of-two block size: with a 64 KB
        // block (10000h), offset 2ABCDh gives the range 20000h-30000h.
        uint32_t start = offset & ~(core_.part().block - 1);
        ChipRange range{start, start + core_.part().block};
        if (!refused(range, status_erase_error))
            core_.erase(range, ChipOperationKind::block_erase, core_.part().block_erase_ns);
    }

    void program(uint32_t offset, uint8_t value) {
        if (!refused({offset, offset + 1}, status_program_error)) core_.program(offset, value);
    }

    ChipCore core_;
    LockRegisters locks_;
    bool vpp_low_;
    Mode mode_ = Mode::array;
    Pending pending_ = Pending::none;
    uint8_t status_ = 0;  // error bits; bit 7 comes from the busy state
};

}  // namespace

std::unique_ptr<FlashChip> make_fwh_chip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs,
                                         ChipObserver& observer) {
    return std::make_unique<FwhChip>(part, array, knobs, observer);
}

}  // namespace board
