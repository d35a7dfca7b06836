// The hook routines of romkit's images on the board, the chipset's write
// enable and the flat segment.
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace {

using firmware_test::RigBoard;
using Lines = std::vector<std::string>;

// SST39SF020 byte program of 00h at chip offset 0 (base FFFC0000h).
const Lines PROGRAM_OFFSET_0 = {"w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:A0", "w:FFFC0000:00", "wait:100000"};

// clang-format off
const std::string OPEN_CODE = "code:665052" "66B84C380080" "BAF80C" "66EF" "BAFE0C" "EC" "0C04" "EE" "5A" "6658" "CB";
// clang-format on

Lines with(Lines steps, const Lines& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

romkit::ImageDesc hook_mode(uint16_t version) {
    romkit::ImageDesc desc;
    desc.hook_version = version;
    return desc;
}

class HookModes : public testing::TestWithParam<uint16_t> {};

TEST_P(HookModes, OpenSetsAndCloseClearsTheWriteEnableBit) {
    RigBoard board(hook_mode(GetParam()));
    EXPECT_EQ(board.lines({"we", "hook:open", "we", "hook:close", "we"}), (Lines{"0", "1", "0"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, HookModes, testing::Values(0x0101, 0x0201),
                         [](const auto& info) { return info.param == 0x0201 ? "in_place" : "copy"; });

TEST(HookCopy, AWrongCopyShows) {
    RigBoard board;
    // The open routine with OR AL, 00h where 04h belongs.
    // clang-format off
    const std::string wrong = "code:665052" "66B84C380080" "BAF80C" "66EF" "BAFE0C" "EC" "0C00" "EE" "5A" "6658" "CB";
    // clang-format on
    EXPECT_EQ(board.lines({wrong, "we"}), (Lines{"0"}));
}

TEST(HookCopy, AnInstructionOutsideTheSubsetIsABoardFault) {
    RigBoard board;
    // clang-format off
    const auto result = board.run({"cli", "code:6650" "0F20C0" "6658CB"});
    // clang-format on
    EXPECT_EQ(result.exit_code, 120);
    EXPECT_NE(result.err.find("board fault: firmware routine copy: instruction 0Fh is not one the board runs"),
              std::string::npos)
        << result.err;
    EXPECT_NE(board.last_run().find("fault: firmware routine copy"), std::string::npos);
}

TEST(HookInPlace, ARoutineAddressOutsideTheCodeIsABoardFault) {
    RigBoard board;
    // F000h:0000h holds the BIOS's code-like filler, not a routine.
    const auto result = board.run({"call:F000:0000"});
    EXPECT_EQ(result.exit_code, 120) << result.err;
    EXPECT_NE(result.err.find("board fault: firmware routine at F000h:0000h"), std::string::npos) << result.err;
}

TEST(WriteEnable, FlashWritesWithTheBitClearNeverReachTheChip) {
    RigBoard board;
    const uint8_t before = board.image()[0];
    ASSERT_NE(before, 0x00);
    EXPECT_EQ(board.lines(with({"cli", "flat"}, with(PROGRAM_OFFSET_0, {"r:FFFC0000"}))),
              (Lines{firmware_test::hex_byte(before)}));
    EXPECT_EQ(board.flash()[0], before);
    EXPECT_NE(board.last_run().find("kept off by the chipset"), std::string::npos);

    EXPECT_EQ(board.lines(with({"cli", "hook:open", "flat"}, with(PROGRAM_OFFSET_0, {"r:FFFC0000"}))), (Lines{"00"}));
    EXPECT_EQ(board.flash()[0], 0x00);
}

TEST(WriteEnable, IdentificationNeedsTheBitToo) {
    RigBoard board;
    const Lines id = {"w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:90", "r:FFFC0000",
                      "r:FFFC0001",    "w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:F0"};
    const auto closed = board.lines(with({"cli", "flat"}, id));
    EXPECT_NE(closed, (Lines{"BF", "B6"}));
    EXPECT_EQ(board.lines(with({"cli", "hook:open", "flat"}, id)), (Lines{"BF", "B6"}));
}

struct FlatCase {
    const char* name;
    Lines steps;
    const char* reason;
};

class FlatSegment : public testing::TestWithParam<FlatCase> {};

TEST_P(FlatSegment, ACycleAboveOneMegabyteWithoutItIsABoardFault) {
    RigBoard board;
    const auto result = board.run(GetParam().steps);
    EXPECT_EQ(result.exit_code, 120) << result.out;
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FlatSegment,
    testing::Values(
        FlatCase{"never_loaded", {"r:FFFC0000"}, "bus cycle at FFFC0000h above 1 MB without the flat segment"},
        FlatCase{"after_restore", {"flat", "r:FFFC0000", "unflat", "w:FFFC5555:AA"}, "ES was reloaded"},
        FlatCase{"null_selector", {"flat:0"}, "null descriptor"},
        FlatCase{"beyond_table_limit", {"flat:20"}, "beyond the descriptor table limit"},
        FlatCase{"code_segment", {"flat:8"}, "not a writable data segment"},
        FlatCase{"byte_granular", {"flatdesc:FFFF00000093" "0F00", "r:00100000"}, "not a flat 4 GB segment"},
        FlatCase{"based_at_1mb", {"flatdesc:FFFF00001093" "8F00", "r:FFFC0000"}, "has base 100000h"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(FlatSegment, BelowOneMegabyteNeedsNoFlatSegment) {
    RigBoard board;
    EXPECT_EQ(board.lines({"r:FECE0"}), (Lines{firmware_test::hex_byte(board.shadow()[0x1ECE0])}));
}

TEST(FlatSegment, NoFlatModeUnderAVirtual8086Monitor) {
    RigBoard board(romkit::ImageDesc{}, "SST SST39SF020", {"cpu_mode=v86"});
    EXPECT_EQ(board.lines({"cr0"}), (Lines{"00000011"}));
    const auto result = board.run({"flat"});
    EXPECT_EQ(result.exit_code, 120);
    EXPECT_NE(result.err.find("virtual-8086"), std::string::npos) << result.err;
}

TEST(Bus, NoChipFloatsTheBus) {
    RigBoard board(romkit::ImageDesc{}, "none");
    // Without a chip there is no BIOS either; the open routine comes from the test.
    EXPECT_EQ(board.lines({"cli", OPEN_CODE, "flat", "w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:90", "r:FFFC0000",
                           "r:FFFC0001", "r:FFFFFFF0", "r:FFBF0002"}),
              (Lines{"FF", "FF", "FF", "FF"}));
}

TEST(Bus, OpenBusBetweenRamAndTheChipReadsFF) {
    RigBoard board;
    EXPECT_EQ(board.lines({"flat", "w:10000000:12", "r:10000000", "w:07000000:34", "r:07000000"}), (Lines{"FF", "34"}));
}

TEST(Bus, ASmallPartRepeatsThroughTheTopMegabyte) {
    RigBoard board;
    const std::string expected = firmware_test::hex_byte(board.image()[0x12345]);
    EXPECT_EQ(board.lines({"flat", "r:FFF12345", "r:FFF52345", "r:FFFD2345"}), (Lines{expected, expected, expected}));
}

// Array reads come straight from the bytes only while the chip is in
// read-array mode with no read lock and not busy; every write can end that.
// A program cycle's busy status outlasts an FFh written during it.
TEST(Bus, ArrayReadsFollowTheChipsModeLocksAndBusyPeriod) {
    romkit::ImageDesc desc;
    desc.size = 0x80000;
    RigBoard board(desc, "Intel 82802AB");
    const std::string first = firmware_test::hex_byte(board.image()[0]);
    const std::string next = firmware_test::hex_byte(board.image()[1]);
    // Block 0's lock register is 4 MB below the window, at offset 2.
    EXPECT_EQ(board.lines({"cli",           "hook:open",     "flat",          "r:FFF80000",    "w:FFB80002:04",
                           "r:FFF80000",    "w:FFB80002:00", "r:FFF80000",    "w:FFF80000:90", "r:FFF80000",
                           "r:FFF80001",    "w:FFF80000:FF", "r:FFF80001",    "w:FFF80000:70", "r:FFF80000",
                           "w:FFF80000:FF", "w:FFF80000:40", "w:FFF80000:00", "r:FFF80000",    "w:FFF80000:FF",
                           "r:FFF80000",    "wait:1000000",  "r:FFF80000",    "w:FFF80000:FF", "r:FFF80000"}),
              (Lines{first, "00", first, "89", "AD", next, "80", "00", "00", "80", "00"}));
}

// The bus answers a busy toggle-bit part itself; bit 6 must still flip on
// every read and bit 7 show the complement of the programmed bit.
TEST(Bus, AProgrammingPartTogglesUntilItsArrayShows) {
    RigBoard board;
    const Lines program_12 = {"w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:A0", "w:FFFC0000:12"};
    const Lines reads = {"r:FFFC0000", "r:FFFC0000", "r:FFFC0000", "wait:100000", "r:FFFC0000"};
    const std::string programmed = firmware_test::hex_byte(board.image()[0] & 0x12);
    EXPECT_EQ(board.lines(with({"cli", "hook:open", "flat"}, with(program_12, reads))),
              (Lines{"C0", "80", "C0", programmed}));
}

TEST(FlatSegment, AChangedDescriptorIsCheckedAgain) {
    RigBoard board;
    const auto result = board.run({"flat", "r:FFFC0000",
                                   "flatdesc:FFFF00001093"
                                   "8F00",
                                   "r:FFFC0000"});
    EXPECT_EQ(result.exit_code, 120) << result.out;
    EXPECT_NE(result.err.find("has base 100000h"), std::string::npos) << result.err;
}

TEST(Bus, TheA20GateMasksAddressLine20) {
    RigBoard board;
    // Output port DDh: A20 off; a cycle at 100000h then lands on 0.
    EXPECT_EQ(board.lines({"flat", "w:00000000:5A", "w:00100000:A5", "r:00100000", "out:64:D1", "wait:100000",
                           "out:60:DD", "wait:100000", "r:00100000"}),
              (Lines{"A5", "5A"}));
}

}  // namespace
