// The boot-block comparison and the area maps read from chip and file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "descriptions.h"
#include "image_kit.h"

namespace image_test {
namespace {

// The flash part every board in this file is built with.
constexpr const char* CHIP = "SST SST39SF020";
// The two rows printed when no usable area map is found, each at the three-blank margin.
const std::vector<std::string> MAP_UNKNOWN = {"   The Flash Area Map is unknown.",
                                              "   Either not VORN's BIOS or incorrect BIOS kernal."};

// The board starts with the built 1.00 image; `image` keeps those bytes so tests can derive files
// from them.
class BootBlockCheck : public ::testing::Test {
protected:
    std::vector<uint8_t> image = rom_bytes(split256("1.00"));
    Board board{CHIP, rom_of(image)};
};

// A file identical to the chip has an equal boot block, so no warning row may appear.
TEST_F(BootBlockCheck, SameBootBlockGivesNoWarning) {
    const harness::RunResult run = board.pyreload({"/AUTO:" + rom_of(image).string()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_LT(find_row(board.rows(), "Warnings !"), 0) << board.screen();
}

// The last byte lies inside the top 16 KB, so one flipped bit is enough to make the boot blocks
// differ.
TEST_F(BootBlockCheck, OneDifferingLastByteWarnsAndWritesTheBootBlock) {
    std::vector<uint8_t> file = image;
    file.back() ^= 0x01;
    const std::string name = rom_of(file).string();
    // The first round runs without /CHECK and the second with it; both must warn and write the
    // boot block.
    for (const bool check : {false, true}) {
        std::vector<std::string> arguments = {"/AUTO:" + name};
        if (check) arguments.push_back("/CHECK");
        const harness::RunResult run = board.pyreload(arguments);
        EXPECT_EQ(run.exit_code, 0);
        const std::vector<std::string> rows = board.rows();
        const std::vector<std::string> warning = wrapped("Warnings ! BootBlock is different between flash and " + name);
        const int row = find_row(rows, "Warnings !");
        EXPECT_TRUE(rows_from(rows, row, warning)) << board.screen();
        const std::string next = rows.at(static_cast<size_t>(row) + warning.size());
        // The answered prompt row follows the warning only when /CHECK was given.
        EXPECT_EQ(next == "   Continue (Y/N) Y", check) << board.screen();
        EXPECT_EQ(board.chip().back(), file.back());
        // The chip now holds the file's boot block; flip the byte back for the next round.
        file.back() ^= 0x01;
        harness::write_bytes(name, file);
    }
}

struct MapCase {
    const char* name;
    std::string board_image;
    std::string file;
    int exit_code;
};

// Each case builds a fresh board. Only cases ending 75 check the unknown-map rows, an unchanged
// chip and zero chip operations; cases ending 0 check only the exit code.
TEST(AreaMap, OnlyAUsableRecordInAMarkedBlockOfTheFileCounts) {
    const std::vector<MapCase> cases = {
        // The lower of two marked blocks is taken; the higher one's record is unusable.
        {"decoy block above", split256("1.00"), split256("1.01", "decomp_page = FFF0h\ndecoy_block = yes\n"), 0},
        {"marker 2 KB into its block", split256("1.00"), split256("1.01", "marker_shift = 800h\n"), 75},
        {"no marker", split256("1.00"), split256("1.01", "marker = no\n"), 75},
        {"record off the 16-byte step", split256("1.00"), split256("1.01", "bbss_offset = 48h\n"), 75},
        {"record at offset 50h", split256("1.00"), split256("1.01", "bbss_offset = 50h\n"), 0},
        {"record ending FFh 00h", split256("1.00"), split256("1.01", "bbss_tail = 00FFh\n"), 75},
        {"no BBSS record", split256("1.00"), split256("1.01", "bbss = no\n"), 75},
        // The chip's own map does not decide when a file is given.
        {"chip without marker", split256("1.00", "marker = no\n"), split256("1.01"), 0},
    };
    for (const MapCase& c : cases) {
        Board board(CHIP, rom(c.board_image));
        const std::vector<uint8_t> before = board.chip();
        const harness::RunResult run = board.pyreload({"/AUTO:" + rom(c.file).string()});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << board.screen();
        const std::vector<std::string> rows = board.rows();
        if (c.exit_code == 75) {
            EXPECT_TRUE(rows_from(rows, find_row(rows, "The Flash Area Map"), MAP_UNKNOWN)) << c.name;
            EXPECT_EQ(board.chip(), before) << c.name;
            EXPECT_EQ(board.chip_operations(), 0u) << c.name;
        }
    }
}

// With /C and no file, the map comes from the chip alone. Its rows start at row 2, and the CMOS
// bytes must come back unchanged.
TEST(AreaMap, WithoutAFileAChipWithoutMapEndsTheRun) {
    Board board(CHIP, rom(split256("1.00", "marker = no\n")));
    const std::vector<uint8_t> cmos = board.cmos();
    const harness::RunResult run = board.pyreload({"/C"});
    EXPECT_EQ(run.exit_code, 75);
    const std::vector<std::string> rows = board.rows();
    EXPECT_TRUE(rows_from(rows, 2, MAP_UNKNOWN)) << board.screen();
    EXPECT_EQ(board.cmos(), cmos) << "the CMOS checksum was not touched";
}

}  // namespace
}  // namespace image_test
