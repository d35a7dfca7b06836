// The keyboard controller, CMOS and the refresh-detect bit as the program
// meets them through ports.
#include <gtest/gtest.h>

#include <cstdlib>

#include "board_fixture.h"

namespace {

using firmware_test::RigBoard;
using Lines = std::vector<std::string>;

// Turns a printed line back into a number as hexadecimal; std::stoul throws on text with no hex
// digits.
uint32_t hex(const std::string& text) { return static_cast<uint32_t>(std::stoul(text, nullptr, 16)); }

// Adds CMOS registers 10h to 2Dh with 16-bit wrap-around and compares the sum with the word whose
// high byte is in 2Eh and whose low byte is in 2Fh.
bool cmos_checksum_good(const std::vector<uint8_t>& cmos) {
    uint16_t sum = 0;
    for (int reg = 0x10; reg <= 0x2D; ++reg) sum = uint16_t(sum + cmos[reg]);
    return sum == uint16_t(cmos[0x2E] << 8 | cmos[0x2F]);
}

TEST(KeyboardController, InputBufferFillsOnAWriteAndEmptiesSoonAfter) {
    RigBoard board;
    const auto status = board.lines(
        {"in:64", "out:64:D1", "in:64", "wait:50000", "in:64", "out:60:DF", "in:64", "wait:50000", "in:64"});
    // Only the five in:64 steps print; the out and wait steps print nothing.
    ASSERT_EQ(status.size(), 5u);
    EXPECT_EQ(hex(status[0]) & 0x02, 0u);
    // Bit 1 of the status is clear before the D1h command, set right after it and clear again 50
    // us later, and the data byte DFh repeats that pattern.
    EXPECT_EQ(hex(status[1]) & 0x02, 2u);
    EXPECT_EQ(hex(status[2]) & 0x02, 0u);
    EXPECT_EQ(hex(status[3]) & 0x02, 2u);
    EXPECT_EQ(hex(status[4]) & 0x02, 0u);
}

TEST(KeyboardController, AStuckControllerNeverTakesAByte) {
    RigBoard board(romkit::ImageDesc{}, "SST SST39SF020", {"a20=stuck"});
    const auto lines = board.lines({"in:64", "wait:10000000", "in:64", "flat", "w:00000000:5A", "w:00100000:A5",
                                    "out:64:D1", "wait:100000", "out:60:DD", "wait:100000", "r:00100000"});
    ASSERT_EQ(lines.size(), 3u);
    // With a20=stuck, bit 1 is still set after 10 ms, so the D1h/DDh pair that masks A20 never
    // reaches the output port.
    EXPECT_EQ(hex(lines[0]) & 0x02, 2u);
    EXPECT_EQ(hex(lines[1]) & 0x02, 2u);
    EXPECT_EQ(lines[2], "A5");  // the output port never changed: A20 stays as it was
}

TEST(KeyboardController, ReadOutputPortShowsA20On) {
    RigBoard board;
    const auto lines = board.lines({"out:64:D0", "wait:50000", "in:64", "in:60"});
    ASSERT_EQ(lines.size(), 2u);
    // After D0h the status shows a byte waiting in bit 0, and the byte read from port 60h has both
    // bits 0 and 1 set.
    EXPECT_EQ(hex(lines[0]) & 0x01, 1u);
    EXPECT_EQ(hex(lines[1]) & 0x03, 3u);
}

TEST(KeyboardController, ResetRebootsTheBoardAndEndsTheProcessWithZero) {
    RigBoard board;
    // Zeroing 2Eh and 2Fh spoils the checksum, so the reboot has to load defaults; out:70:80
    // selects a register with bit 7 set before FEh pulses the reset.
    const auto result = board.run(
        {"out:70:2E", "in:71", "out:71:00", "out:70:2F", "out:71:00", "cli", "out:70:80", "out:64:FE", "cr0"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // Nothing runs after the reset: the two CMOS reads only.
    EXPECT_EQ(firmware_test::split_lines(result.out).size(), 1u);
    const std::string run = board.last_run();
    EXPECT_NE(run.find("reset: the keyboard controller pulsed the reset line"), std::string::npos) << run;
    EXPECT_NE(board.boot_account().find("defaults loaded"), std::string::npos) << board.boot_account();
    EXPECT_NE(board.boot_account().find("resets 1"), std::string::npos) << board.boot_account();
    // Once defaults are loaded, the board has rewritten cmos.bin with a checksum that adds up
    // again.
    EXPECT_TRUE(cmos_checksum_good(harness::read_bytes(board.path("cmos.bin"))));
}

TEST(KeyboardController, AnIgnoredResetLetsTheProgramGoOn) {
    RigBoard board(romkit::ImageDesc{}, "SST SST39SF020", {"kbc_reset=ignored"});
    // With kbc_reset=ignored the FEh command does not end the run, so cr0 still prints and the
    // reset count stays at 0.
    const auto result = board.run({"out:64:FE", "cr0"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(firmware_test::split_lines(result.out), (Lines{"00000010"}));
    EXPECT_NE(board.last_run().find("reset was ignored"), std::string::npos) << board.last_run();
    EXPECT_NE(board.boot_account().find("resets 0"), std::string::npos);
}

TEST(Cmos, UpdateInProgressFollowsVirtualTime) {
    RigBoard board;
    const auto times = board.lines({"uip", "uip"});
    ASSERT_EQ(times.size(), 4u);
    // Two uip steps print four times in order: a rise, a fall, the next rise and the next fall.
    const uint64_t rise = std::stoull(times[0]), fall = std::stoull(times[1]);
    const uint64_t next_rise = std::stoull(times[2]);
    // 244 us of warning and the 1984 us update, measured in 2 us port reads.
    EXPECT_NEAR(double(fall - rise), 2'228'000.0, 4'000.0);
    // The next update starts one second (1e9 ns) after the one before it.
    EXPECT_NEAR(double(next_rise - rise), 1'000'000'000.0, 4'000.0);
}

TEST(Cmos, TheChecksummedRegistersAreKeptInCmosBin) {
    RigBoard board;
    const auto lines = board.lines({"out:70:2E", "in:71", "out:71:77", "out:70:2E", "in:71"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "77");
    EXPECT_EQ(harness::read_bytes(board.path("cmos.bin"))[0x2E], 0x77);
}

TEST(RefreshDetect, Port61Bit4TogglesEvery15085Nanoseconds) {
    RigBoard board;
    const auto times = board.lines({"toggles:6"});
    ASSERT_EQ(times.size(), 6u);
    for (size_t i = 1; i < times.size(); ++i) {
        const double period = double(std::stoull(times[i]) - std::stoull(times[i - 1]));
        // Each gap between two successive changes of bit 4 must lie within 1 us of 15085 ns.
        EXPECT_NEAR(period, 15'085.0, 1'000.0);
    }
}

TEST(Processor, ControlRegisterZeroInRealMode) {
    RigBoard board;
    // In 00000010 only bit 4 is set and bit 0 (PE) is clear, so the board reports real mode.
    EXPECT_EQ(board.lines({"cr0"}), (Lines{"00000010"}));
}

TEST(Pci, OnlyTheBridgeAnswersConfigurationCycles) {
    RigBoard board;
    // The address 80003800h selects bus 0, device 7, function 0, register 0 and reads its ID
    // dword; device 8 at 80004000h reads FFFFFFFFh, and CF8h reads back the last address written.
    EXPECT_EQ(board.lines({"out32:CF8:80003800", "in32:CFC", "out32:CF8:80004000", "in32:CFC", "in32:CF8"}),
              (Lines{"71108086", "FFFFFFFF", "80004000"}));
}

}  // namespace
