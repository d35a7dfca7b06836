// The AA/55 unlock families: small-sector parts, boot-block parts, uniform
// sectors and the SST LPC parts with their lock registers.
#include "board/chip_command_bytes.h"
#include "board/chip_core.h"
#include "board/chip_families.h"
#include "board/chip_lock_registers.h"

namespace board {

namespace {

class JedecChip final : public FlashChip {
public:
    JedecChip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs, ChipObserver& observer)
        : core_(part, array, knobs, observer), locks_(part, knobs.fwh_lockdown) {}

    // While busy, every address returns the core's busy status. Identification takes precedence
    // over read locks, so ID bytes stay visible in read-locked blocks.
    uint8_t read(uint32_t phys) override {
        if (core_.busy()) return core_.busy_status();
        uint32_t offset = core_.offset_of(phys);
        if (identifying_) return core_.id_byte(offset);
        if (locks_.read_locked(offset)) return 0x00;
        return core_.array_at(offset);
    }

    void write(uint32_t phys, uint8_t value) override {
        if (core_.busy()) return;  // the embedded operation ignores the bus
        uint32_t offset = core_.offset_of(phys);
        // Unlock addresses are compared on decoded bits only: with a decode mask of 7FFh, the
        // first cycle must land on 555h and the second on 2AAh.
        uint32_t a = offset & core_.part().decode;
        uint32_t first = 0x5555 & core_.part().decode;
        uint32_t second = 0x2AAA & core_.part().decode;
        Step step = step_;
        // step_ is reset before dispatch, so every branch that does not set a new step drops back
        // to idle, and a wrong byte restarts the unlock from the first cycle.
        step_ = Step::idle;
        switch (step) {
        case Step::idle:
            if (value == JEDEC_UNLOCK_1 && a == first) step_ = Step::unlocked1;
            else abandon();
            return;
        case Step::unlocked1:
        case Step::erase_unlocked1:
            if (value == JEDEC_UNLOCK_2 && a == second)
                step_ = step == Step::unlocked1 ? Step::unlocked2 : Step::erase_unlocked2;
            else abandon();
            return;
        case Step::unlocked2:
            if (a != first) return abandon();
            // Read-ID leaves step_ idle with identifying_ set. Identification lasts until a write
            // abandons a sequence or a program or erase reaches its last cycle.
            if (value == JEDEC_READ_ID) identifying_ = true;
            else if (value == JEDEC_PROGRAM) step_ = Step::program;
            else if (value == JEDEC_ERASE_SETUP) step_ = Step::erase_setup;
            else abandon();
            return;
        case Step::erase_setup:
            if (value == JEDEC_UNLOCK_1 && a == first) step_ = Step::erase_unlocked1;
            else abandon();
            return;
        case Step::erase_unlocked2:
            identifying_ = false;
            // The sixth write's own address picks the sector or block to erase. Chip erase
            // additionally needs that address to be the first unlock address.
            erase_command(offset, a == first, value);
            return;
        case Step::program:
            identifying_ = false;
            // A program into a write-locked byte is dropped without any status.
            if (!locks_.write_locked({offset, offset + 1})) core_.program(offset, value);
            return;
        }
    }

    uint8_t register_read(uint32_t phys) override { return locks_.read(core_.offset_of(phys)); }
    void register_write(uint32_t phys, uint8_t value) override { locks_.write(core_.offset_of(phys), value); }
    // Plain reads are refused while identifying or with any block read-locked, because read()
    // would then differ from the array. Otherwise the core's toggling variant is used.
    PlainReads plain_reads() override {
        if (identifying_ || locks_.any_read_locked()) return {};
        return core_.toggling_reads();
    }

private:
    enum class Step : uint8_t { idle, unlocked1, unlocked2, program, erase_setup, erase_unlocked1, erase_unlocked2 };

    // A write that continues no command (F0h among them) returns to read-array.
    void abandon() { identifying_ = false; }

    void erase_command(uint32_t offset, bool at_first, uint8_t value) {
        const PartModel& part = core_.part();
        // Any other byte, or a chip or block erase the part does not have, erases nothing; the
        // sequence is already back at idle.
        if (value == JEDEC_CHIP_ERASE && at_first && part.chip_erase) {
            erase({0, part.info.size}, ChipOperationKind::chip_erase, part.chip_erase_ns);
        } else if (value == JEDEC_SECTOR_ERASE) {
            ChipRange unit = sector_of(part, offset);
            // Units larger than 64 KB use the long erase time: a 128 KB unit takes large_erase_ns,
            // while exactly 64 KB still takes sector_erase_ns. Parts with no sector size report
            // the erase as a block erase.
            uint64_t ns = unit.end - unit.start > 64 * 1024 ? part.large_erase_ns : part.sector_erase_ns;
            erase(unit, part.sector == 0 ? ChipOperationKind::block_erase : ChipOperationKind::sector_erase, ns);
        } else if (value == JEDEC_BLOCK_ERASE && part.block != 0) {
            uint32_t start = offset & ~(part.block - 1);
            erase({start, start + part.block}, ChipOperationKind::block_erase, part.block_erase_ns);
        }
    }

    void erase(ChipRange range, ChipOperationKind kind, uint64_t ns) {
        if (!locks_.write_locked(range)) core_.erase(range, kind, ns);
    }

    ChipCore core_;
    LockRegisters locks_;
    Step step_ = Step::idle;
};

}  // namespace

std::unique_ptr<FlashChip> make_jedec_chip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs,
                                           ChipObserver& observer) {
    return std::make_unique<JedecChip>(part, array, knobs, observer);
}

}  // namespace board
