// Firmware-hub parts and the other one-byte command sets: status register,
// lock registers 4 MB below the chip, lock-down and Vpp.
#include <algorithm>

#include "chip_rig.h"

namespace chips_test {
namespace {

// Parts whose type byte is 31h or 37h; each firmware-hub loop below runs over this list, so a new
// part of either type joins every one of those tests.
const std::vector<std::string> hub_parts = parts_of_types({0x31, 0x37});

// The program's status read: 70h, one read, FFh, at FFFC0000h.
uint8_t read_status(ChipRig& rig) {
    // Commands go to a fixed bus address through chip() rather than as an array offset through
    // rig.write. The closing FFh returns the part to read-array, so later reads see data and not
    // the status.
    rig.chip().write(0xFFFC0000, 0x70);
    uint8_t status = rig.chip().read(0xFFFC0000);
    rig.chip().write(0xFFFC0000, 0xFF);
    return status;
}

// Resets to read-array and sends 50h before the 20h/D0h pair at the block offset. It returns
// without waiting, so callers must read the status or advance the clock to see the outcome.
void erase_block(ChipRig& rig, uint32_t offset) {
    rig.chip().write(0xFFFC0000, 0xFF);
    rig.chip().write(0xFFFC0000, 0x50);
    rig.write(offset, 0x20);
    rig.write(offset, 0xD0);
}

// The register the program clears for the 64 KB block at offset.
void unlock_block(ChipRig& rig, uint32_t offset) {
    // The register sits below the part's top: for the 1 MB part and offset 30000h, FFC00002h -
    // 100000h + 30000h gives FFB30002h. Each further 64 KB block moves it up by 10000h.
    rig.chip().register_write(0xFFC00002u - rig.part().size + offset, 0x00);
}

// Polls until bit 7 of the status is set, advancing the virtual clock 1 ms per poll. It never
// returns if the part stays busy.
uint8_t wait_ready(ChipRig& rig) {
    uint8_t status;
    while (!((status = read_status(rig)) & 0x80)) board::vclock_advance(1'000'000);
    return status;
}

TEST(FirmwareHub, LockedBlockRefusesEraseUntilItsRegisterIsCleared) {
    for (const std::string& name : hub_parts) {
        SCOPED_TRACE(name);
        ChipRig rig(name, {}, 0x00);
        // The top 64 KB block. No register has been cleared yet, so the first erase must fail and
        // must leave no operation record.
        uint32_t block = rig.part().size - 0x10000;
        // An address inside the block, not its start: the record at the end shows the erase
        // aligned down to the block boundary.
        erase_block(rig, block + 0x1234);
        EXPECT_EQ(read_status(rig), 0xA2);
        EXPECT_EQ(rig.read(block), 0x00);
        EXPECT_TRUE(rig.observer.operations.empty());

        unlock_block(rig, block);
        erase_block(rig, block + 0x1234);
        EXPECT_EQ(read_status(rig) & 0x80, 0x00);  // busy
        // One nanosecond short of 1 s the part is still busy, and the next nanosecond completes
        // it, which pins the erase time exactly.
        board::vclock_advance(1'000'000'000 - 1);
        EXPECT_EQ(read_status(rig), 0x00);
        board::vclock_advance(1);
        EXPECT_EQ(read_status(rig), 0x80);
        EXPECT_EQ(rig.read(block), 0xFF);
        EXPECT_EQ(rig.read(block - 1), 0x00);
        // The array starts at 00h, so exactly 10000h FFh bytes means only this block was erased.
        EXPECT_EQ(std::count(rig.array.begin(), rig.array.end(), 0xFF), 0x10000);
        EXPECT_EQ(rig.observer.operations, (std::vector<Operation>{{"block-erase", block, 0x10000}}));
    }
}

TEST(FirmwareHub, LockDownKeepsTheBlockLocked) {
    board::ChipKnobs knobs;
    // With lock-down set, the register powers up reading 03h and ignores the clearing write, so
    // the erase is still refused.
    knobs.fwh_lockdown = true;
    for (const std::string& name : hub_parts) {
        SCOPED_TRACE(name);
        ChipRig rig(name, knobs, 0x00);
        EXPECT_EQ(rig.read_register(0x2), 0x03);
        unlock_block(rig, 0);
        EXPECT_EQ(rig.read_register(0x2), 0x03);
        erase_block(rig, 0);
        EXPECT_EQ(read_status(rig), 0xA2);
        EXPECT_EQ(rig.read(0), 0x00);
    }
}

TEST(FirmwareHub, ProgramOnlyClearsBitsAndReportsThroughTheStatus) {
    for (const std::string& name : hub_parts) {
        SCOPED_TRACE(name);
        // Starting at F0h, programming 3Ch gives F0h AND 3Ch = 30h, which shows bits only go from
        // 1 to 0.
        ChipRig rig(name, {}, 0xF0);
        rig.write(0x20, 0x40);
        rig.write(0x20, 0x00);
        EXPECT_EQ(read_status(rig), 0x92);  // locked: program error
        EXPECT_EQ(rig.read(0x20), 0xF0);
        unlock_block(rig, 0);
        // 50h takes an error status back to 80h, as the Vpp test shows, so the retry below starts
        // from a clean status.
        rig.chip().write(0xFFFC0000, 0x50);
        rig.write(0x20, 0x40);
        rig.write(0x20, 0x3C);
        EXPECT_EQ(rig.read(0x20) & 0x80, 0x00);  // reads show the status while busy
        EXPECT_EQ(wait_ready(rig), 0x80);
        EXPECT_EQ(rig.read(0x20), 0x30);
        rig.write(0x21, 0x10);  // 10h programs as well
        rig.write(0x21, 0x0F);
        wait_ready(rig);
        // F0h AND 0Fh is 00h.
        EXPECT_EQ(rig.read(0x21), 0x00);
        EXPECT_EQ(rig.observer.operations, (std::vector<Operation>{{"program", 0x20, 1}, {"program", 0x21, 1}}));
    }
}

TEST(FirmwareHub, VppLowFailsEraseAndProgramWith88h) {
    board::ChipKnobs knobs;
    knobs.vpp_low = true;
    // Vpp is checked on one part only. Both the erase and the program fail, and neither leaves an
    // operation record.
    ChipRig rig("Intel 82802AB", knobs, 0x00);
    unlock_block(rig, 0);
    erase_block(rig, 0);
    EXPECT_EQ(read_status(rig), 0x88);
    rig.chip().write(0xFFFC0000, 0x50);
    EXPECT_EQ(read_status(rig), 0x80);
    rig.write(0, 0x40);
    rig.write(0, 0x00);
    EXPECT_EQ(read_status(rig), 0x88);
    EXPECT_TRUE(rig.observer.operations.empty());
}

TEST(FirmwareHub, EraseSetupWithoutConfirmIsASequenceError) {
    ChipRig rig("ST M50FW040", {}, 0x00);
    unlock_block(rig, 0);
    // The 20h setup is followed by FFh instead of D0h. The part reports a sequence error and
    // leaves the block at 00h even though it is unlocked.
    rig.write(0, 0x20);
    rig.write(0, 0xFF);
    EXPECT_EQ(read_status(rig), 0xB0);
    EXPECT_EQ(rig.read(0), 0x00);
}

TEST(FirmwareHub, IdentificationAtAnyAddress) {
    for (const std::string& name : parts_of_types({0x31, 0x37, 0x02, 0x03, 0x13})) {
        SCOPED_TRACE(name);
        ChipRig rig(name, {}, 0x42);
        rig.write(0x1234, 0x90);
        // The manufacturer is read at a different offset from the one the 90h command went to, so
        // the ID answers at any address. The modulo keeps the offset inside a part no larger than
        // 64 KB.
        EXPECT_EQ(rig.read(0x10000 % rig.part().size), rig.part().manufacturer);
        EXPECT_EQ(rig.read(0x1), rig.part().device);
        // FFh leaves identification, so the array's 42h shows again at offset 1.
        rig.write(0, 0xFF);
        EXPECT_EQ(rig.read(0x1), 0x42);
    }
}

TEST(FirmwareHub, OneByteCommandPartsHaveNoLockRegisters) {
    for (const std::string& name : parts_of_types({0x02, 0x03, 0x13})) {
        SCOPED_TRACE(name);
        ChipRig rig(name, {}, 0x00);
        // A register read of FFh means the part has no lock register, and the erase goes ahead
        // with no unlock step.
        EXPECT_EQ(rig.read_register(0x2), 0xFF);
        erase_block(rig, 0x10000);
        EXPECT_EQ(wait_ready(rig), 0x80);
        EXPECT_EQ(rig.read(0x10000), 0xFF);
        // The byte just below 10000h stays 00h, so the erase unit starts exactly at 10000h.
        EXPECT_EQ(rig.read(0xFFFF), 0x00);
    }
}

TEST(FirmwareHub, RegistersPowerUpLockedWithEveryAttach) {
    ChipRig rig("Intel 82802AC", {}, 0x00);
    // Every 64 KB block has a register at block + 2, and each reads 01h right after construction.
    for (uint32_t block = 0; block < rig.part().size; block += 0x10000) EXPECT_EQ(rig.read_register(block + 2), 0x01);
    unlock_block(rig, 0x30000);
    EXPECT_EQ(rig.chip().register_read(0xFFB30002), 0x00);
    // attach() restores the power-up lock, so a register cleared before it reads 01h again.
    rig.attach();
    EXPECT_EQ(rig.chip().register_read(0xFFB30002), 0x01);
}

}  // namespace
}  // namespace chips_test
