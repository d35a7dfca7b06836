// board.ini knobs as the machine reads them, and real-time pacing.
#include <gtest/gtest.h>

#include <chrono>

#include "board/board_knobs.h"
#include "board_fixture.h"

namespace {

// Each knob string is parsed into BoardKnobs, and an empty returned string means no problem;
// stuck_bits here mixes a bare hex offset, a 0x prefix, an h suffix and a space after a comma, so
// all of these forms are accepted.
TEST(Knobs, ValuesAreRead) {
    board::BoardKnobs knobs;
    ASSERT_EQ(board::parse_knobs({{"chip", "Intel 82802AB"},
                                  {"a20", "stuck"},
                                  {"cpu_mode", "v86"},
                                  {"lockout_service", "absent"},
                                  {"kbc_reset", "ignored"},
                                  {"stuck_bits", "3F000:01, 0x10:80,20h:FF"},
                                  {"protected_blocks", "30000,0x38000"},
                                  {"boot_lockout", "yes"},
                                  {"fwh_lockdown", "yes"},
                                  {"vpp_low", "no"},
                                  {"power_fail_after", "1000"},
                                  {"pace", "1"},
                                  {"video", "mono"}},
                                 knobs),
              "");
    EXPECT_EQ(knobs.chip, "Intel 82802AB");
    EXPECT_TRUE(knobs.a20_stuck && knobs.v86 && knobs.lockout_service_absent && knobs.kbc_reset_ignored && knobs.pace);
    // The stuck-bit entries come back in written order as offset and mask pairs, so "0x10:80"
    // becomes {10h, 80h} and "20h:FF" becomes {20h, FFh}.
    EXPECT_EQ(knobs.chip_knobs.stuck_bits,
              (std::vector<std::pair<uint32_t, uint8_t>>{{0x3F000, 0x01}, {0x10, 0x80}, {0x20, 0xFF}}));
    // A list without a trailing comma is read as plain hex offsets; the BadKnob case "30000,"
    // shows that a trailing comma is refused.
    EXPECT_EQ(knobs.chip_knobs.protected_blocks, (std::vector<uint32_t>{0x30000, 0x38000}));
    EXPECT_TRUE(knobs.chip_knobs.boot_lockout && knobs.chip_knobs.fwh_lockdown);
    EXPECT_FALSE(knobs.chip_knobs.vpp_low);
    EXPECT_EQ(knobs.power_fail_after, 1000u);
}

TEST(Knobs, DefaultsAreAHealthyBoard) {
    board::BoardKnobs knobs;
    // With no knobs at all parsing still succeeds, and every field keeps its default value.
    ASSERT_EQ(board::parse_knobs({}, knobs), "");
    EXPECT_EQ(knobs.chip, "SST SST39SF020");
    EXPECT_FALSE(knobs.a20_stuck || knobs.v86 || knobs.lockout_service_absent || knobs.kbc_reset_ignored || knobs.pace);
    // The power-fail count defaults to zero, and every flag checked above defaults to off.
    EXPECT_FALSE(knobs.power_fail_after);
}

class BadKnob : public testing::TestWithParam<std::pair<const char*, const char*>> {};

// Every refusal starts with "board.ini: name = value is not"; rfind at position 0 only matches
// when that text begins the message.
TEST_P(BadKnob, IsRefusedWithItsName) {
    board::BoardKnobs knobs;
    const std::string problem = board::parse_knobs({{GetParam().first, GetParam().second}}, knobs);
    EXPECT_EQ(problem.rfind(std::string("board.ini: ") + GetParam().first + " = " + GetParam().second + " is not", 0),
              0u)
        << problem;
}

// Refused shapes include a stuck-bit entry with no mask, a mask above FFh, a non-hex offset, a
// trailing comma, a negative or partly numeric count, and offset 40000h on the default chip.
INSTANTIATE_TEST_SUITE_P(Cases, BadKnob,
                         testing::Values(std::pair{"a20", "broken"}, std::pair{"cpu_mode", "v8086"},
                                         std::pair{"stuck_bits", "3F000"}, std::pair{"stuck_bits", "10:100"},
                                         std::pair{"stuck_bits", "xyz:01"}, std::pair{"protected_blocks", "30000,"},
                                         std::pair{"fwh_lockdown", "maybe"}, std::pair{"power_fail_after", "-1"},
                                         std::pair{"power_fail_after", "12abc"}, std::pair{"pace", "2"},
                                         std::pair{"video", "plaid"}, std::pair{"chip", "SST 99XX"},
                                         std::pair{"stuck_bits", "40000:01"}, std::pair{"protected_blocks", "40000"}));

TEST(Knobs, ABadKnobIsABoardFaultWhenTheProcessAttaches) {
    // vboard refuses the value, so it comes from an edit by hand.
    firmware_test::RigBoard board;
    std::string ini = harness::read_text(board.path("board.ini"));
    // The 8 replaced characters are exactly "pace = 0" as the fixture wrote it; if that text were
    // absent, find would give npos and replace would throw.
    ini.replace(ini.find("pace = 0"), 8, "pace = fast");
    harness::write_text(board.path("board.ini"), ini);
    // The bad value is met only when the rig attaches to the board, and the run then ends with the
    // board-fault code 120.
    const auto result = board.run({"cr0"});
    EXPECT_EQ(result.exit_code, 120);
    EXPECT_NE(result.err.find("board.ini: pace = fast is not 0 or 1"), std::string::npos) << result.err;
}

TEST(Pacing, RealTimePacingKeepsVirtualTimeFromRunningAhead) {
    firmware_test::RigBoard board(romkit::ImageDesc{}, "SST SST39SF020", {"pace=1"});
    const auto start = std::chrono::steady_clock::now();
    // 400000000 ns is 400 ms of virtual time, so with pacing on, the wall clock must have moved at
    // least that far by the time the step returns.
    EXPECT_EQ(board.lines({"wait:400000000", "cr0"}), (std::vector<std::string>{"00000010"}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

}  // namespace
