// Page-write parts: a page is loaded byte by byte and written as a whole
// once loading stops, under software data protection.
#include <algorithm>
#include <vector>

#include "board/chip_command_bytes.h"
#include "board/chip_core.h"
#include "board/chip_families.h"
#include "board/virtual_clock.h"

namespace board {

namespace {

class PageWriteChip final : public FlashChip {
public:
    PageWriteChip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs, ChipObserver& observer)
        : core_(part, array, knobs, observer), bytes_(part.page), loaded_(part.page) {}

    // settle() runs first so a window that has timed out is written before this read looks at
    // busy. A read during loading closes the window at once, so the read already sees the page
    // write in progress.
    uint8_t read(uint32_t phys) override {
        settle();
        armed_ = false;  // an unlock with no byte after it writes nothing
        if (loading_) start_write(vclock_now_ns());
        if (core_.busy()) return core_.busy_status();
        uint32_t offset = core_.offset_of(phys);
        return identifying_ ? core_.id_byte(offset) : core_.array_at(offset);
    }

    void write(uint32_t phys, uint8_t value) override {
        settle();
        uint32_t offset = core_.offset_of(phys);
        if (loading_) {
            // The page start is the offset rounded down: with a 128-byte page, 1234h belongs to
            // the page at 1200h, so only bytes from 1200h to 127Fh extend the window.
            if ((offset & ~(page_size() - 1)) == page_start_) load(offset, value);
            else start_write(vclock_now_ns());  // the byte of another page is lost
            return;
        }
        if (core_.busy()) return;
        // After the unlock-and-program sequence, the next write at any address becomes the first
        // byte of a page, even while protection is on.
        if (armed_) {
            armed_ = false;
            begin_page(offset, value);
            return;
        }
        uint32_t a = offset & core_.part().decode;
        uint32_t first = 0x5555 & core_.part().decode;
        uint32_t second = 0x2AAA & core_.part().decode;
        Step step = step_;
        step_ = Step::idle;
        switch (step) {
        case Step::idle:
            if (value == JEDEC_UNLOCK_1 && a == first) step_ = Step::unlocked1;
            else if (identifying_) identifying_ = false;  // F0h or any other write leaves identification
            else if (!sdp_) begin_page(offset, value);
            return;
        case Step::unlocked1:
        case Step::erase_unlocked1:
            if (value == JEDEC_UNLOCK_2 && a == second)
                step_ = step == Step::unlocked1 ? Step::unlocked2 : Step::erase_unlocked2;
            else identifying_ = false;
            return;
        case Step::unlocked2:
            if (a != first) identifying_ = false;
            else if (value == JEDEC_READ_ID) identifying_ = true;
            else if (value == JEDEC_PROGRAM) {
                identifying_ = false;
                // The program sequence also turns protection back on.
                sdp_ = true;
                armed_ = true;
            } else if (value == JEDEC_ERASE_SETUP) step_ = Step::erase_setup;
            else identifying_ = false;
            return;
        case Step::erase_setup:
            if (value == JEDEC_UNLOCK_1 && a == first) step_ = Step::erase_unlocked1;
            else identifying_ = false;
            return;
        case Step::erase_unlocked2:
            identifying_ = false;
            // The last erase-sequence byte counts only at the first unlock address. There it
            // chooses chip erase, protection off, or six-cycle identification on parts that have
            // it.
            if (a != first) return;
            if (value == JEDEC_CHIP_ERASE)
                core_.erase({0, core_.part().info.size}, ChipOperationKind::chip_erase, core_.part().chip_erase_ns);
            else if (value == JEDEC_SDP_DISABLE) sdp_ = false;
            else if (value == JEDEC_READ_ID_SIX_CYCLE && core_.part().six_cycle_id) identifying_ = true;
            return;
        }
    }

    // This family has no lock registers: register reads give FFh and writes are ignored.
    uint8_t register_read(uint32_t) override { return 0xFF; }
    void register_write(uint32_t, uint8_t) override {}

private:
    enum class Step : uint8_t { idle, unlocked1, unlocked2, erase_setup, erase_unlocked1, erase_unlocked2 };

    uint32_t page_size() const { return core_.part().page; }

    void begin_page(uint32_t offset, uint8_t value) {
        loading_ = true;
        page_start_ = offset & ~(page_size() - 1);
        // loaded_ is cleared so the page write sees only the bytes loaded into this page.
        std::fill(loaded_.begin(), loaded_.end(), uint8_t{0});
        load(offset, value);
    }

    void load(uint32_t offset, uint8_t value) {
        uint32_t i = offset - page_start_;
        bytes_[i] = value;
        loaded_[i] = 1;
        last_ = value;
        last_load_ns_ = vclock_now_ns();
    }

    // The load window closes on its own once no byte followed in time.
    void settle() {
        // The write starts at the moment the window closed, not when the closing is noticed. With
        // the last load at 1000 ns and a 150000 ns timeout, the window closes at 151000 ns, and an
        // access at 400000 ns starts the write at 151000 ns.
        uint64_t closes = last_load_ns_ + core_.part().load_timeout_ns;
        if (loading_ && vclock_now_ns() >= closes) start_write(closes);
    }

    void start_write(uint64_t at_ns) {
        loading_ = false;
        core_.write_page(page_start_, bytes_, loaded_, last_, at_ns);
    }

    ChipCore core_;
    Step step_ = Step::idle;
    bool sdp_ = true;  // on as shipped; each attach finds it so
    bool armed_ = false;
    bool loading_ = false;
    uint32_t page_start_ = 0;
    // bytes_ and loaded_ are sized to one page by the constructor and are indexed relative to
    // page_start_.
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> loaded_;  // 1 where a byte was loaded
    uint8_t last_ = 0xFF;
    uint64_t last_load_ns_ = 0;
};

}  // namespace

std::unique_ptr<FlashChip> make_page_write_chip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs,
                                                ChipObserver& observer) {
    return std::make_unique<PageWriteChip>(part, array, knobs, observer);
}

}  // namespace board
