// SST28SF040A: one-byte commands behind the seven-read protection.
#include <algorithm>

#include "chip_rig.h"

namespace chips_test {
namespace {

// The seven reads, in this order, unprotect the chip; reads() adds each offset to FFF80000h.
// protect_reads differs only in its last offset (040Ah in place of 041Ah), and the test at 58 uses
// it to protect the chip again.
constexpr uint32_t unprotect_reads[] = {0x1823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419, 0x041A};
constexpr uint32_t protect_reads[] = {0x1823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419, 0x040A};

class Sst28 : public ::testing::Test {
protected:
    // The array starts as all 00h, as the count at 41 checks, so erased bytes show up as FFh
    // against it.
    ChipRig rig{"SST SST28SF040A", {}, 0x00};

    // The reads go to base FFF80000h, as the program sends them.
    void reads(std::span<const uint32_t> offsets) {
        for (uint32_t o : offsets) rig.chip().read(0xFFF80000 + o);
    }
    // The leading FFh returns the chip to reading the array before the 20h/D0h pair. The test at
    // 44 erases at 1080h and gets 1000h to 10FFh as FFh, so a sector is 256 bytes aligned down
    // from the address.
    void erase_sector(uint32_t offset) {
        rig.write(offset, 0xFF);
        rig.write(offset, 0x20);
        rig.write(offset, 0xD0);
    }
    // A byte program is 10h and then the data, both at the same address.
    void program(uint32_t offset, uint8_t value) {
        rig.write(offset, 0x10);
        rig.write(offset, value);
    }
    void chip_erase() {
        rig.write(0, 0x30);
        rig.write(0, 0x30);
    }
};

TEST_F(Sst28, IgnoresEraseAndProgramUntilUnprotected) {
    erase_sector(0x1000);
    chip_erase();
    program(0x2000, 0x00);
    EXPECT_TRUE(rig.observer.operations.empty());
    // While protected, none of the three commands reached the array or the observer.
    EXPECT_EQ(std::count(rig.array.begin(), rig.array.end(), 0x00), rig.part().size);

    reads(unprotect_reads);
    erase_sector(0x1080);
    EXPECT_GT(rig.wait_toggle(0x1000, 100'000), 0);
    // Exactly one sector changed: 256 bytes at 1000h to 10FFh, while 0FFFh and 1100h just outside
    // it keep 00h.
    EXPECT_EQ(std::count(rig.array.begin(), rig.array.end(), 0xFF), 256);
    EXPECT_EQ(rig.read(0x1000), 0xFF);
    EXPECT_EQ(rig.read(0x10FF), 0xFF);
    EXPECT_EQ(rig.read(0x0FFF), 0x00);
    EXPECT_EQ(rig.read(0x1100), 0x00);
    program(0x1010, 0x5A);
    rig.wait_toggle(0x1010);
    EXPECT_EQ(rig.read(0x1010), 0x5A);
    // Programming over 5Ah with A5h gives 5Ah AND A5h = 00h.
    program(0x1010, 0xA5);  // only clears bits
    rig.wait_toggle(0x1010);
    EXPECT_EQ(rig.read(0x1010), 0x00);

    // After the protect reads, the erase at 1000h is ignored: 1010h keeps its 00h and the observer
    // still holds only the three earlier operations.
    reads(protect_reads);
    erase_sector(0x1000);
    EXPECT_EQ(rig.read(0x1000), 0xFF);
    EXPECT_EQ(rig.read(0x1010), 0x00);
    EXPECT_EQ(rig.observer.operations,
              (std::vector<Operation>{{"sector-erase", 0x1000, 256}, {"program", 0x1010, 1}, {"program", 0x1010, 1}}));
}

TEST_F(Sst28, ABrokenSeriesOfReadsDoesNotUnprotect) {
    // A stray read at FFF80000h between the third and fourth reads restarts the series, so the
    // program that follows changes nothing.
    reads(std::span(unprotect_reads).first(3));
    rig.chip().read(0xFFF80000);
    reads(std::span(unprotect_reads).subspan(3));
    program(0x0, 0x12);
    EXPECT_EQ(rig.read(0x0), 0x00);
    EXPECT_TRUE(rig.observer.operations.empty());

    // A write in the middle breaks the series as well.
    reads(std::span(unprotect_reads).first(4));
    rig.write(0, 0xFF);
    reads(std::span(unprotect_reads).subspan(4));
    program(0x0, 0x12);
    EXPECT_TRUE(rig.observer.operations.empty());
}

TEST_F(Sst28, ChipEraseAndBusyStatusOnceUnprotected) {
    reads(unprotect_reads);
    chip_erase();
    // While the chip erase runs, two reads in a row differ in bit 6 and bit 7 reads 0.
    uint8_t a = rig.read(0x42);
    uint8_t b = rig.read(0x42);
    EXPECT_EQ((a ^ b) & 0x40, 0x40);
    EXPECT_EQ(a & 0x80, 0x00);
    board::vclock_advance(20'000'000);
    EXPECT_EQ(rig.read(0x42), 0xFF);
    EXPECT_EQ(std::count(rig.array.begin(), rig.array.end(), 0xFF), rig.part().size);
    program(0x42, 0x00);
    EXPECT_EQ(rig.read(0x42) & 0x80, 0x80);
    // A program stays busy for exactly 35,000 clock units: one unit short, bit 6 still toggles,
    // and bit 7 reads the complement of the data (00h gives 80h at 93).
    board::vclock_advance(35'000 - 1);
    EXPECT_EQ((rig.read(0x42) ^ rig.read(0x42)) & 0x40, 0x40);
    board::vclock_advance(1);
    EXPECT_EQ(rig.read(0x42), 0x00);
}

TEST_F(Sst28, IdentificationEndsWithAnyOtherCommand) {
    // 90h at any address enters identification: offsets 0 and 1 read BFh and 04h. FFh or any other
    // command, here 20h, goes back to the array's 00h.
    rig.write(0x1234, 0x90);
    EXPECT_EQ(rig.read(0x0), 0xBF);
    EXPECT_EQ(rig.read(0x1), 0x04);
    rig.write(0x0, 0xFF);
    EXPECT_EQ(rig.read(0x1), 0x00);
    rig.write(0x0, 0x90);
    EXPECT_EQ(rig.read(0x1), 0x04);
    rig.write(0x0, 0x20);
    EXPECT_EQ(rig.read(0x1), 0x00);
}

TEST_F(Sst28, ProtectedAgainWithEveryAttach) {
    reads(unprotect_reads);
    // attach() protects the chip again, even right after a full unprotect series.
    rig.attach();
    program(0x0, 0x12);
    EXPECT_EQ(rig.read(0x0), 0x00);
    EXPECT_TRUE(rig.observer.operations.empty());
}

}  // namespace
}  // namespace chips_test
