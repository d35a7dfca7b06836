// Page-write parts: page loading, its time-out, whole-page replacement and
// software data protection.
#include <algorithm>

#include "chip_rig.h"

namespace chips_test {
namespace {

// page is how many bytes are written at once, timeout_ns how long loading waits for the next byte,
// and write_ns the busy time after loading ends.
struct PageCase {
    const char* part;
    uint32_t page;
    uint64_t timeout_ns;
    uint64_t write_ns;
};

const PageCase page_cases[] = {
    {"SST 29EE020", 128, 200'000, 5'000'000},      {"Winbond W29C020", 128, 200'000, 10'000'000},
    {"ATMEL AT29C020A", 256, 150'000, 10'000'000}, {"BF:07", 128, 200'000, 5'000'000},
    {"DA:C1", 128, 200'000, 10'000'000},           {"1F:D5", 128, 150'000, 10'000'000},
};

TEST(PageWrite, APageWriteReplacesTheWholePage) {
    for (const PageCase& c : page_cases) {
        SCOPED_TRACE(c.part);
        ChipRig rig(c.part, {}, 0x00);
        // Uses the fifth page, so the pages on both sides exist and can be checked.
        uint32_t start = 4 * c.page;
        rig.unlock(0xA0);
        rig.write(start + c.page - 1, 0x34);  // any order within the page
        rig.write(start + 1, 0x92);
        rig.write(start + 2, 0xFF);
        EXPECT_GT(rig.wait_toggle(start), 0);  // the read starts the write
        EXPECT_EQ(rig.read(start + 1), 0x92);  // bits set again: replaced, not ANDed
        EXPECT_EQ(rig.read(start + c.page - 1), 0x34);
        EXPECT_EQ(rig.read(start), 0xFF);  // not loaded
        // Bytes of the page that were not loaded became FFh, so only the rest of the part keeps
        // 00h.
        EXPECT_EQ(std::count(rig.array.begin(), rig.array.end(), 0x00), rig.part().size - c.page);
        EXPECT_EQ(rig.read(start - 1), 0x00);
        EXPECT_EQ(rig.read(start + c.page), 0x00);
        EXPECT_EQ(rig.observer.operations, (std::vector<Operation>{{"page-write", start, c.page}}));
    }
}

TEST(PageWrite, LoadingEndsAfterItsTimeOutWithoutARead) {
    for (const PageCase& c : page_cases) {
        SCOPED_TRACE(c.part);
        ChipRig rig(c.part, {}, 0x00);
        rig.unlock(0xA0);
        rig.write(0x10, 0x11);
        // Each loaded byte restarts the time-out, so two gaps of timeout_ns - 1 stay within one
        // load.
        board::vclock_advance(c.timeout_ns - 1);
        rig.write(0x11, 0x22);  // still in time: the same page
        board::vclock_advance(c.timeout_ns - 1);
        EXPECT_TRUE(rig.observer.operations.empty());
        board::vclock_advance(1);
        rig.write(0x12, 0x33);  // too late: the page is being written, the byte is lost
        EXPECT_EQ(rig.observer.operations, (std::vector<Operation>{{"page-write", 0, c.page}}));
        // After write_ns the page write is over and the loaded bytes read back.
        board::vclock_advance(c.write_ns);
        EXPECT_EQ(rig.read(0x10), 0x11);
        EXPECT_EQ(rig.read(0x11), 0x22);
        EXPECT_EQ(rig.read(0x12), 0xFF);
    }
}

TEST(PageWrite, BusyForThePageWriteTime) {
    for (const PageCase& c : page_cases) {
        SCOPED_TRACE(c.part);
        ChipRig rig(c.part, {}, 0x00);
        rig.unlock(0xA0);
        rig.write(0x0, 0x00);
        uint8_t first = rig.read(0);
        EXPECT_EQ(first & 0x80, 0x80);  // complement of the last byte's bit 7
        board::vclock_advance(c.write_ns - 1);
        EXPECT_EQ((rig.read(0) ^ rig.read(0)) & 0x40, 0x40);
        board::vclock_advance(1);
        EXPECT_EQ(rig.read(0), 0x00);
        EXPECT_EQ(rig.read(0), 0x00);
    }
}

TEST(PageWrite, AByteOfAnotherPageStartsTheWriteAndIsLost) {
    ChipRig rig("SST 29EE020", {}, 0x00);
    rig.unlock(0xA0);
    rig.write(0x100, 0x55);
    // 180h lies in the next 128-byte page. It ends the load at 100h and is itself dropped.
    rig.write(0x180, 0x66);
    EXPECT_EQ(rig.observer.operations, (std::vector<Operation>{{"page-write", 0x100, 128}}));
    rig.wait_toggle(0x100);
    EXPECT_EQ(rig.read(0x100), 0x55);
    EXPECT_EQ(rig.read(0x180), 0x00);
}

TEST(PageWrite, SoftwareDataProtectionIgnoresBareWrites) {
    for (const PageCase& c : page_cases) {
        SCOPED_TRACE(c.part);
        ChipRig rig(c.part, {}, 0x00);
        // Protection is on at power-up, so this bare write loads nothing, even after the time-out.
        rig.write(0x40, 0x12);
        board::vclock_advance(c.timeout_ns);
        EXPECT_EQ(rig.read(0x40), 0x00);
        EXPECT_TRUE(rig.observer.operations.empty());

        // AA/55/80/AA/55/20 turns protection off: a bare write loads a page.
        rig.jedec_erase(0x20, 0x5555);
        rig.write(0x40, 0x12);
        board::vclock_advance(c.timeout_ns);
        rig.wait_toggle(0x40);
        EXPECT_EQ(rig.read(0x40), 0x12);
        // 41h in the same page was not loaded, so it is now FFh.
        EXPECT_EQ(rig.read(0x41), 0xFF);

        // Every prefixed page write turns it on again.
        rig.unlock(0xA0);
        rig.write(0x40, 0x10);
        rig.wait_toggle(0x40);
        // The prefixed write turned protection back on, so 77h is ignored and only two page writes
        // are recorded.
        rig.write(0x40, 0x77);
        board::vclock_advance(c.timeout_ns);
        EXPECT_EQ(rig.read(0x40), 0x10);
        EXPECT_EQ(rig.observer.operations.size(), 2u);
    }
}

TEST(PageWrite, AReadAfterTheUnlockEndsIt) {
    ChipRig rig("Winbond W29C020", {}, 0x00);
    rig.unlock(0xA0);
    // A read after the AA/55/A0 prefix cancels it, so the next write is a bare write under
    // protection.
    rig.read(0);
    rig.write(0x40, 0x12);
    board::vclock_advance(200'000);
    EXPECT_EQ(rig.read(0x40), 0x00);
    EXPECT_TRUE(rig.observer.operations.empty());
}

TEST(PageWrite, ProtectionIsOnWithEveryAttach) {
    ChipRig rig("SST 29EE020", {}, 0x00);
    rig.jedec_erase(0x20, 0x5555);
    // attach() brings protection back even though it was turned off before.
    rig.attach();
    rig.write(0x40, 0x12);
    board::vclock_advance(200'000);
    EXPECT_EQ(rig.read(0x40), 0x00);
}

TEST(PageWrite, ChipEraseSetsEverythingToFF) {
    for (const PageCase& c : page_cases) {
        SCOPED_TRACE(c.part);
        ChipRig rig(c.part, {}, 0x00);
        rig.jedec_erase(0x10, 0x5555);
        // The chip erase is recorded as one operation over the whole part, with every byte
        // becoming FFh.
        EXPECT_GT(rig.wait_toggle(0, 100'000), 0);
        EXPECT_EQ(std::count(rig.array.begin(), rig.array.end(), 0xFF), rig.part().size);
        EXPECT_EQ(rig.observer.operations, (std::vector<Operation>{{"chip-erase", 0, rig.part().size}}));
    }
}

TEST(PageWrite, SixCycleIdentificationOnlyWhereTheMakerHasIt) {
    struct Case {
        const char* part;
        bool answers;
    };
    for (Case c : {Case{"SST 29EE020", true}, Case{"Winbond W29C020", true}, Case{"ATMEL AT29C020A", false}}) {
        SCOPED_TRACE(c.part);
        ChipRig rig(c.part, {}, 0x42);
        // jedec_erase with 60h sends the six-cycle AA/55/80/AA/55/60 sequence. Parts that answer
        // it show their IDs at 0 and 1, and the others keep showing 42h.
        rig.jedec_erase(0x60, 0x5555);
        EXPECT_EQ(rig.read(0), c.answers ? rig.part().manufacturer : 0x42);
        EXPECT_EQ(rig.read(1), c.answers ? rig.part().device : 0x42);
        rig.write(0, 0xF0);
        EXPECT_EQ(rig.read(0), 0x42);
    }
}

TEST(PageWrite, StuckBitsAndProtectedPagesHold) {
    board::ChipKnobs knobs;
    knobs.stuck_bits = {{0x05, 0x80}};
    knobs.protected_blocks = {0x100};
    ChipRig rig("SST 29EE020", knobs, 0x00);
    rig.unlock(0xA0);
    // A full 128-byte page of 00h is loaded. The stuck bit 80h at 05h keeps that byte at 80h.
    for (uint32_t i = 0; i < 128; ++i) rig.write(i, 0x00);
    rig.wait_toggle(0);
    EXPECT_EQ(rig.read(0x05), 0x80);
    EXPECT_EQ(rig.read(0x06), 0x00);
    rig.unlock(0xA0);
    rig.write(0x100, 0x12);
    rig.wait_toggle(0x100);
    // The protected page at 100h is left as it was, and its unloaded bytes did not become FFh.
    EXPECT_EQ(rig.read(0x100), 0x00);
    EXPECT_EQ(rig.read(0x101), 0x00);
}

}  // namespace
}  // namespace chips_test
