// The AA/55 unlock families: programming, erase units, busy status, knobs
// and the SST LPC lock registers.
#include <algorithm>

#include "chip_rig.h"

namespace chips_test {
namespace {

// Parts whose type byte is one of the listed AA/55 types; each loop below covers every one of
// them.
const std::vector<std::string> jedec_parts =
    parts_of_types({0x04, 0x14, 0x21, 0x22, 0x32, 0x33, 0x35, 0x36, 0x38, 0x39});

// Clears every lock register the SST LPC parts may have (every 32 KB).
void unlock_registers(ChipRig& rig) {
    // Stepping by 32 KB reaches every unit of both the 32 KB and the 64 KB register layouts tested
    // further down.
    for (uint32_t unit = 0; unit < rig.part().size; unit += 0x8000) rig.write_register(unit + 2, 0x00);
}

TEST(JedecFamily, ProgramOnlyClearsBits) {
    for (const std::string& name : jedec_parts) {
        SCOPED_TRACE(name);
        ChipRig rig(name, {}, 0xF0);
        unlock_registers(rig);
        // F0h AND 3Ch = 30h. The following FFh program cannot set bits back, so the byte stays
        // 30h.
        rig.jedec_program(0x1234, 0x3C);
        rig.wait_toggle(0x1234);
        EXPECT_EQ(rig.read(0x1234), 0x30);
        rig.jedec_program(0x1234, 0xFF);
        rig.wait_toggle(0x1234);
        EXPECT_EQ(rig.read(0x1234), 0x30);
        // Neighbouring bytes keep F0h, so a program touches one byte only.
        EXPECT_EQ(rig.read(0x1233), 0xF0);
        EXPECT_EQ(rig.read(0x1235), 0xF0);
        // Both programs are recorded, even though the second changed nothing.
        EXPECT_EQ(rig.observer.operations, (std::vector<Operation>{{"program", 0x1234, 1}, {"program", 0x1234, 1}}));
    }
}

TEST(JedecFamily, ProgramWithoutTheUnlockChangesNothing) {
    for (const std::string& name : jedec_parts) {
        SCOPED_TRACE(name);
        ChipRig rig(name, {}, 0xFF);
        unlock_registers(rig);
        rig.write(0x5555, 0xAA);
        rig.write(0x2AAA, 0x55);
        rig.write(0x1000, 0xA0);  // third cycle at the wrong address
        rig.write(0x1234, 0x00);
        rig.write(0x1234, 0x00);  // a bare write
        // Neither the broken unlock nor the bare write reached the array or the operation record.
        EXPECT_EQ(rig.read(0x1234), 0xFF);
        EXPECT_TRUE(rig.observer.operations.empty());
    }
}

struct EraseCase {
    const char* part;
    uint8_t command;  // 30h sector, 50h block, 10h chip
    uint32_t address;
    uint32_t start;
    uint32_t end;
    const char* kind;
};

TEST(JedecFamily, EraseSetsItsUnitAndOnlyThatToFF) {
    const EraseCase cases[] = {
        {"SST SST39SF020", 0x30, 0x12345, 0x12000, 0x13000, "sector-erase"},
        {"SST SST49LF020", 0x30, 0x12345, 0x12000, 0x13000, "sector-erase"},
        {"IMT IM29F002T", 0x30, 0x12345, 0x12200, 0x12400, "sector-erase"},
        {"MOSEL V29C51002T", 0x30, 0x3FFFF, 0x3FE00, 0x40000, "sector-erase"},
        {"BF:B5", 0x30, 0x1F000, 0x1F000, 0x20000, "sector-erase"},
        {"SST 39SF040", 0x30, 0x7F123, 0x7F000, 0x80000, "sector-erase"},
        {"MOSEL V29C51004T/SYNCMOS F29C51004T", 0x30, 0x12745, 0x12400, 0x12800, "sector-erase"},
        {"SST 49LF002A", 0x30, 0x12345, 0x12000, 0x13000, "sector-erase"},
        {"SST 49LF004", 0x50, 0x12345, 0x10000, 0x20000, "block-erase"},
        {"SST 49LF004A", 0x50, 0x7FFFF, 0x70000, 0x80000, "block-erase"},
        {"ATMEL AT49F002T", 0x30, 0x00010, 0x00000, 0x20000, "block-erase"},
        {"ATMEL AT49F002T", 0x30, 0x21000, 0x20000, 0x38000, "block-erase"},
        {"PMC PM29F002T", 0x30, 0x39FFF, 0x38000, 0x3A000, "block-erase"},
        {"Winbond W49F002U", 0x30, 0x3A000, 0x3A000, 0x3C000, "block-erase"},
        {"Winbond W49F002U", 0x30, 0x3C000, 0x3C000, 0x40000, "block-erase"},
        {"AMD Am29F002NT", 0x30, 0x2FFFF, 0x20000, 0x30000, "block-erase"},
        {"HYUNDAI HY29F002T", 0x30, 0x31000, 0x30000, 0x38000, "block-erase"},
        {"EON EN29F002T", 0x30, 0x39000, 0x38000, 0x3A000, "block-erase"},
        {"AMIC A290021T", 0x30, 0x3E000, 0x3C000, 0x40000, "block-erase"},
        {"AMD 29F040B", 0x30, 0x45678, 0x40000, 0x50000, "sector-erase"},
        {"EON EN29F040", 0x30, 0x00000, 0x00000, 0x10000, "sector-erase"},
        {"MXIC MX29F002T", 0x10, 0x5555, 0x00000, 0x40000, "chip-erase"},
        {"SST SST39SF020", 0x10, 0x5555, 0x00000, 0x40000, "chip-erase"},
    };
    // Each case gives the address sent and the unit it must erase. For the SST SST39SF020, 12345h
    // falls in the 4 KB sector 12000h to 13000h, and for the AMD 29F040B, 45678h falls in 40000h
    // to 50000h.
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " at " + std::to_string(c.address));
        ChipRig rig(c.part, {}, 0x00);
        unlock_registers(rig);
        rig.jedec_erase(c.command, c.address);
        EXPECT_GT(rig.wait_toggle(c.start, 1'000'000), 0);
        // The array starts at 00h, so the FFh count equals the unit size only if exactly that unit
        // was erased.
        auto ff = std::count(rig.array.begin(), rig.array.end(), 0xFF);
        EXPECT_EQ(ff, c.end - c.start);
        EXPECT_EQ(rig.read(c.start), 0xFF);
        EXPECT_EQ(rig.read(c.end - 1), 0xFF);
        // These boundary checks are skipped when the unit touches either end of the part, where
        // there is no neighbour.
        if (c.start > 0) {
            EXPECT_EQ(rig.read(c.start - 1), 0x00);
        }
        if (c.end < rig.part().size) {
            EXPECT_EQ(rig.read(c.end), 0x00);
        }
        EXPECT_EQ(rig.observer.operations, (std::vector<Operation>{{c.kind, c.start, c.end - c.start}}));
    }
}

TEST(JedecFamily, PartsWithoutAChipEraseIgnoreIt) {
    ChipRig rig("MOSEL V29C51004T/SYNCMOS F29C51004T", {}, 0x00);
    // The 10h chip-erase command is ignored outright: there is no busy period and no record.
    rig.jedec_erase(0x10, 0x5555);
    EXPECT_EQ(rig.read(0), 0x00);
    EXPECT_TRUE(rig.observer.operations.empty());
}

struct BusyCase {
    const char* part;
    uint8_t command;  // A0h program, 30h sector erase
    uint64_t busy_ns;
};

TEST(JedecFamily, ToggleBitAlternatesWhileBusyAndStopsWhenDone) {
    const BusyCase cases[] = {
        {"SST SST39SF020", 0xA0, 14'000},       {"ATMEL AT49F002T", 0xA0, 10'000},
        {"AMD Am29F002NT", 0xA0, 7'000},        {"SST SST39SF020", 0x30, 18'000'000},
        {"ATMEL AT49F002T", 0x30, 400'000'000}, {"ATMEL AT49F002T", 0x10, 1'000'000'000},
        {"AMD 29F040B", 0x30, 1'000'000'000},
    };
    for (const BusyCase& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " command " + std::to_string(c.command));
        ChipRig rig(c.part, {}, 0x55);
        // The program writes 00h over 55h. The erase commands go to 100h, except the 10h chip
        // erase, which uses 5555h.
        if (c.command == 0xA0) rig.jedec_program(0x100, 0x00);
        else rig.jedec_erase(c.command, c.command == 0x10 ? 0x5555 : 0x100);
        uint8_t first = rig.read(0x100);
        uint8_t second = rig.read(0x3333);  // any address shows the status
        // While busy, bit 6 differs between consecutive reads, even when the reads are at
        // different addresses.
        EXPECT_EQ((first ^ second) & 0x40, 0x40);
        // Bit 7 is the complement of the programmed bit 7, 0 during an erase.
        EXPECT_EQ(first & 0x80, c.command == 0xA0 ? 0x80 : 0x00);
        // One nanosecond before busy_ns the toggle continues, and one nanosecond later two reads
        // agree, which pins the busy time.
        board::vclock_advance(c.busy_ns - 1);
        EXPECT_EQ((rig.read(0x100) ^ rig.read(0x100)) & 0x40, 0x40);
        board::vclock_advance(1);
        uint8_t expected = c.command == 0xA0 ? 0x00 : 0xFF;
        EXPECT_EQ(rig.read(0x100), expected);
        EXPECT_EQ(rig.read(0x100), expected);
    }
}

TEST(JedecFamily, CommandsWhileBusyAreIgnored) {
    ChipRig rig("SST SST39SF020", {}, 0xFF);
    // The sector erase of 0 to FFFh runs for 18 ms, so the program to 2000h arrives while the part
    // is busy and is dropped.
    rig.jedec_erase(0x30, 0x0000);
    rig.jedec_program(0x2000, 0x00);
    board::vclock_advance(18'000'000);
    EXPECT_EQ(rig.read(0x2000), 0xFF);
    EXPECT_EQ(rig.observer.operations.size(), 1u);
}

TEST(JedecFamily, IdentificationHidesTheArrayUntilExit) {
    ChipRig rig("SST SST39SF020", {}, 0x42);
    rig.unlock(0x90);
    // In identification the IDs repeat: 10000h gives the manufacturer, 10001h the device, and
    // 10002h the manufacturer again.
    EXPECT_EQ(rig.read(0x10000), 0xBF);
    EXPECT_EQ(rig.read(0x10001), 0xB6);
    EXPECT_EQ(rig.read(0x10002), 0xBF);
    rig.write(0x1234, 0xF0);  // single F0h at any address exits
    EXPECT_EQ(rig.read(0x10000), 0x42);
    rig.unlock(0x90);
    rig.write(0x1234, 0x77);  // a stray write returns to read-array as well
    EXPECT_EQ(rig.read(0x10000), 0x42);
}

TEST(JedecFamily, EonShowsContinuationCodeBelowTheIds) {
    for (const char* name : {"EON EN29F002T", "EON EN29F040"}) {
        SCOPED_TRACE(name);
        ChipRig rig(name, {}, 0x42);
        rig.unlock(0x90);
        // Offsets 0 and 1 show 7Fh, while the manufacturer 1Ch and the device appear at 100h and
        // 101h. This is the layout the 100h/101h probe reads.
        EXPECT_EQ(rig.read(0x0), 0x7F);
        EXPECT_EQ(rig.read(0x1), 0x7F);
        EXPECT_EQ(rig.read(0x100), 0x1C);
        EXPECT_EQ(rig.read(0x101), rig.part().device);
        EXPECT_EQ(rig.read(0x102), 0x00);
    }
}

TEST(JedecFamily, StuckBitsNeverProgramToZero) {
    board::ChipKnobs knobs;
    // Bits set in each mask stay 1: 200h keeps 81h after programming 00h, while the unlisted 201h
    // programs to 00h.
    knobs.stuck_bits = {{0x200, 0x81}, {0x300, 0x01}};
    ChipRig rig("SST SST39SF020", knobs, 0xFF);
    rig.jedec_program(0x200, 0x00);
    rig.wait_toggle(0x200);
    rig.jedec_program(0x201, 0x00);
    rig.wait_toggle(0x201);
    EXPECT_EQ(rig.read(0x200), 0x81);
    EXPECT_EQ(rig.read(0x201), 0x00);
    // The erase still brings the byte to FFh, since the stuck bits only refuse to become 0.
    rig.jedec_erase(0x30, 0x200);
    rig.wait_toggle(0x200, 1'000'000);
    EXPECT_EQ(rig.read(0x200), 0xFF);
}

TEST(JedecFamily, BootBlockLockoutRefusesTheTop16KSilently) {
    board::ChipKnobs knobs;
    knobs.boot_lockout = true;
    ChipRig rig("ATMEL AT49F002T", knobs, 0x00);
    // Both commands in the top 16 KB are refused with no record and no change to the array.
    rig.jedec_program(0x3C000, 0x00);
    rig.jedec_erase(0x30, 0x3E000);
    EXPECT_TRUE(rig.observer.operations.empty());
    EXPECT_EQ(rig.read(0x3E000), 0x00);
    rig.unlock(0x90);
    // Bit 0 of the byte at offset 2 in identification mode reports the lockout.
    EXPECT_EQ(rig.read(0x2) & 0x01, 0x01);
    rig.write(0, 0xF0);
    // A chip erase leaves the boot block as it was.
    rig.jedec_erase(0x10, 0x5555);
    rig.wait_toggle(0, 1'000'000);
    // 3C000h FFh bytes means everything below 3C000h was erased and the 16 KB boot block from
    // 3C000h to 40000h was not.
    EXPECT_EQ(std::count(rig.array.begin(), rig.array.end(), 0xFF), 0x3C000);
    EXPECT_EQ(rig.read(0x3C000), 0x00);
    EXPECT_EQ(rig.read(0x3BFFF), 0xFF);
}

TEST(JedecFamily, BootLockoutKnobActsOnlyOnPartsWithTheFeature) {
    board::ChipKnobs knobs;
    knobs.boot_lockout = true;
    // The knob is set, but this part shows no lockout bit and lets the top area program normally.
    ChipRig rig("PMC PM29F002T", knobs, 0xFF);
    rig.unlock(0x90);
    EXPECT_EQ(rig.read(0x2) & 0x01, 0x00);
    rig.write(0, 0xF0);
    rig.jedec_program(0x3F000, 0x12);
    rig.wait_toggle(0x3F000);
    EXPECT_EQ(rig.read(0x3F000), 0x12);
}

TEST(JedecFamily, ProtectedBlocksRefuseChangesAndShowInIdentification) {
    board::ChipKnobs knobs;
    // 31000h lies inside the block 30000h to 38000h, so that whole block is protected. The
    // chip-erase count below shows it is 8000h bytes long.
    knobs.protected_blocks = {0x31000};
    ChipRig rig("AMD Am29F002NT", knobs, 0x00);
    rig.jedec_erase(0x30, 0x30000);
    rig.jedec_program(0x37FFF, 0x00);
    EXPECT_TRUE(rig.observer.operations.empty());
    rig.unlock(0x90);
    // At offset 2 of a block in identification mode, a protected block reads 01h and an
    // unprotected one reads 00h.
    EXPECT_EQ(rig.read(0x30002), 0x01);
    EXPECT_EQ(rig.read(0x20002), 0x00);
    rig.write(0, 0xF0);
    rig.jedec_erase(0x10, 0x5555);
    rig.wait_toggle(0, 1'000'000);
    // The chip erase skips the 32 KB protected block and clears everything else.
    EXPECT_EQ(std::count(rig.array.begin(), rig.array.end(), 0xFF), 0x40000 - 0x8000);
    EXPECT_EQ(rig.read(0x30000), 0x00);
}

TEST(LpcLockRegisters, PowerUpLockedUntilTheRegisterIsCleared) {
    struct Case {
        const char* part;
        uint32_t unit;
    };
    // The unit is 32 KB on the 49LF002A and 64 KB on the 49LF004A, and each unit's register sits
    // at unit + 2.
    for (Case c : {Case{"SST 49LF002A", 0x8000}, Case{"SST 49LF004A", 0x10000}}) {
        SCOPED_TRACE(c.part);
        ChipRig rig(c.part, {}, 0x00);
        EXPECT_EQ(rig.read_register(c.unit + 2), 0x01);
        // While locked, both the erase and the program are refused without a record.
        rig.jedec_erase(0x30, c.unit);
        rig.jedec_program(c.unit + 0x10, 0xFF);
        EXPECT_TRUE(rig.observer.operations.empty());
        EXPECT_EQ(rig.read(c.unit), 0x00);
        rig.write_register(c.unit + 2, 0x00);
        rig.jedec_erase(0x30, c.unit);
        rig.wait_toggle(c.unit, 1'000'000);
        EXPECT_EQ(rig.read(c.unit), 0xFF);
        // The next unit keeps its lock.
        rig.jedec_erase(0x30, 2 * c.unit);
        EXPECT_EQ(rig.read(2 * c.unit), 0x00);
        EXPECT_EQ(rig.observer.operations.size(), 1u);
    }
}

TEST(LpcLockRegisters, TheProgramsUnlockAddressesReachEveryRegister) {
    // Eight registers from FFBF8002h down in 32 KB steps, or from FFBF0002h
    // down in 64 KB steps, cover the whole part.
    struct Case {
        const char* part;
        uint32_t first;
        uint32_t step;
    };
    // For the 49LF002A, k runs the address from FFBF8002h down to FFBF8002h - 38000h = FFBC0002h.
    // For the 49LF004A it runs from FFBF0002h down to FFB80002h.
    for (Case c : {Case{"SST 49LF002A", 0xFFBF8002, 0x8000}, Case{"SST 49LF004A", 0xFFBF0002, 0x10000}}) {
        SCOPED_TRACE(c.part);
        ChipRig rig(c.part, {}, 0x00);
        for (uint32_t k = 0; k < 8; ++k) rig.chip().register_write(c.first - k * c.step, 0x00);
        // A chip erase turns every byte to FFh only if all eight units were unlocked.
        rig.jedec_erase(0x10, 0x5555);
        rig.wait_toggle(0, 1'000'000);
        EXPECT_EQ(std::count(rig.array.begin(), rig.array.end(), 0xFF), rig.part().size);
    }
}

TEST(LpcLockRegisters, LockDownKeepsTheLockAndTheLocklessPartIgnoresIt) {
    board::ChipKnobs knobs;
    knobs.fwh_lockdown = true;
    ChipRig rig("SST 49LF004A", knobs, 0x00);
    EXPECT_EQ(rig.read_register(0x2), 0x03);
    rig.write_register(0x2, 0x00);
    EXPECT_EQ(rig.read_register(0x2), 0x03);
    rig.jedec_erase(0x30, 0x0);
    EXPECT_EQ(rig.read(0), 0x00);

    // The same knob on the 49LF004 does nothing: it has no registers (they read FFh), and its
    // erase goes ahead.
    ChipRig plain("SST 49LF004", knobs, 0x00);
    EXPECT_EQ(plain.read_register(0x2), 0xFF);
    plain.jedec_erase(0x30, 0x0);
    plain.wait_toggle(0, 1'000'000);
    EXPECT_EQ(plain.read(0), 0xFF);
}

TEST(LpcLockRegisters, EveryAttachStartsLockedAgain) {
    ChipRig rig("SST 49LF004A", {}, 0x00);
    rig.write_register(0x2, 0x00);
    EXPECT_EQ(rig.read_register(0x2), 0x00);
    // attach() puts the power-up lock back on.
    rig.attach();
    EXPECT_EQ(rig.read_register(0x2), 0x01);
}

}  // namespace
}  // namespace chips_test
