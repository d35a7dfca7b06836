// "/C /RESET" on a virtual board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/board_run.h"

namespace {

// With the default keyboard-controller reset the run ends by rebooting the virtual board, so the
// record file holds both the reset and what the reboot found in CMOS.
TEST(CmosResetOnBoard, ChecksumSpoiledThenTheBoardReboots) {
    harness::TempDir dir;
    const auto board = board_run::create_board(dir, {"--chip", "SST SST39SF020"});
    const auto run = board_run::pyreload(board, {"/C", "/RESET"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(board_run::row(board, 0), "Flash Memory: SST SST39SF020");
    EXPECT_EQ(board_run::row(board, 1), "   CMOS has been cleared.Reset the machine.");
    const std::string record = board_run::record(board);
    EXPECT_NE(record.find("reset: the keyboard controller pulsed the reset line"), std::string::npos) << record;
    // The reboot found the spoiled checksum and loaded defaults.
    EXPECT_NE(record.find("CMOS checksum wrong, defaults loaded"), std::string::npos) << record;
    // vboard show repeats the exit code and the reset cause of the last run in its summary.
    const auto shown = harness::run({"vboard", "show", board.string()});
    EXPECT_NE(shown.out.find("last run  exit 0, reset: the keyboard controller pulsed the reset line"),
              std::string::npos)
        << shown.out;
}

TEST(CmosResetOnBoard, HighChecksumByteGoesUpByOneWhenTheResetIsIgnored) {
    // The FFh case checks that the high byte wraps to 00h.
    for (const auto& [before, after] : std::vector<std::pair<uint8_t, uint8_t>>{{0x41, 0x42}, {0xFF, 0x00}}) {
        SCOPED_TRACE(int(before));
        harness::TempDir dir;
        const auto board = board_run::create_board(dir, {"--chip", "SST SST39SF020", "--set", "kbc_reset=ignored"});
        auto cmos = harness::read_bytes(board / "cmos.bin");
        // The board's CMOS image is 128 bytes; byte 2Eh is preset here, and 2Fh, left at its
        // created value, must come back unchanged.
        ASSERT_EQ(cmos.size(), 128u);
        cmos[0x2E] = before;
        harness::write_bytes(board / "cmos.bin", cmos);
        const auto run = board_run::pyreload(board, {"/C", "/RESET"});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const auto now = harness::read_bytes(board / "cmos.bin");
        ASSERT_EQ(now.size(), 128u);
        EXPECT_EQ(now[0x2E], after);
        EXPECT_EQ(now[0x2F], cmos[0x2F]);
        EXPECT_EQ(board_run::row(board, 1), "   CMOS has been cleared.Reset the machine.");
        EXPECT_NE(board_run::record(board).find("reset was ignored"), std::string::npos);
    }
}

}  // namespace
