// The rows a write leaves on the screen, per family: labels in the normal
// attribute, results and addresses in bright white.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_board.h"

namespace engine_test {
namespace {

struct Segment {
    int row;
    int column;
    const char* text;
    uint8_t attribute;
};

struct LayoutCase {
    const char* what;
    const char* chip;
    uint32_t chip_size;
    uint32_t offset;
    uint32_t length;
    bool no_erase;
    std::vector<Segment> segments;  // every other cell of rows 1 to 24 is a normal blank
};

constexpr uint8_t N = 0x07;
constexpr uint8_t B = 0x0F;

class ScreenLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ScreenLayout, FinalRowsHoldTheFamilysLines) {
    const LayoutCase& c = GetParam();
    EngineBoard board(c.chip);
    board.load_chip(std::vector<uint8_t>(c.chip_size, 0xFF));
    const harness::RunResult result =
        board.write_from_buffer(c.offset, c.length, pattern(32768, 7), c.no_erase ? std::vector<std::string>{"no-erase"}
                                                                                  : std::vector<std::string>{});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err << board.screen_text();

    std::vector<std::string> text(25, std::string(80, ' '));
    std::vector<std::vector<uint8_t>> attributes(25, std::vector<uint8_t>(80, N));
    for (const Segment& s : c.segments) {
        for (size_t i = 0; s.text[i] != '\0'; ++i) {
            text[s.row][s.column + i] = s.text[i];
            attributes[s.row][s.column + i] = s.attribute;
        }
    }
    for (int row = 1; row < 25; ++row) {
        EXPECT_EQ(board.row_text(row), text[row]) << "row " << row << "\n" << board.screen_text();
        for (int column = 0; column < 80; ++column)
            EXPECT_EQ(board.attribute(row, column), attributes[row][column]) << "row " << row << " column " << column;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ScreenLayout,
    ::testing::Values(
        LayoutCase{"stream_sector",
                   "SST SST39SF020",
                   0x40000,
                   0x1000,
                   0x2000,
                   false,
                   {{1, 3, "Block Erasing -- ", N},
                    {1, 20, "Done            ", B},
                    {2, 3, "Programming   -- ", N},
                    {2, 20, "02FFF", B},
                    {3, 3, "Flashed Successfully", N}}},
        LayoutCase{"stream_without_erase",
                   "SST SST39SF020",
                   0x40000,
                   0x1000,
                   0x2000,
                   true,
                   {{1, 3, "Programming   -- ", N}, {1, 20, "02FFF", B}, {2, 3, "Flashed Successfully", N}}},
        LayoutCase{"stream_sst28",
                   "SST SST28SF040A",
                   0x80000,
                   0x7F000,
                   0x1000,
                   false,
                   {{1, 3, "Block Erasing -- ", N},
                    {1, 20, "Done            ", B},
                    {2, 3, "Programming   -- ", N},
                    {2, 20, "7FFFF", B},
                    {3, 3, "Flashed Successfully", N}}},
        LayoutCase{"page",
                   "ATMEL AT29C020A",
                   0x40000,
                   0x1000,
                   0x1000,
                   false,
                   {{1, 3, "Programming    -- ", N}, {1, 21, "01FFF", B}, {2, 3, "Flashed Successfully", N}}},
        LayoutCase{"boot_block",
                   "PMC PM29F002T",
                   0x40000,
                   0x38000,
                   0x4000,
                   false,
                   {{1, 3, "Block Erasing -- ", N},
                    {1, 20, "Done    ", B},
                    {2, 3, "Programming   -- ", N},
                    {2, 20, "3BFFF", B},
                    {3, 3, "Flashed Successfully", N}}},
        LayoutCase{"boot_block_preserving",
                   "ATMEL AT49F002T",
                   0x40000,
                   0x20000,
                   0x18000,
                   false,
                   {{1, 3, "Block Erasing -- ", N},
                    {1, 20, "Done    ", B},
                    {2, 3, "Programming   -- ", N},
                    {2, 20, "37FFF", B},
                    {3, 3, "Programming   -- ", N},
                    {3, 20, "3BFFF", B},
                    {4, 3, "Flashed Successfully", N}}},
        LayoutCase{"firmware_hub",
                   "Intel 82802AB",
                   0x80000,
                   0x60000,
                   0x20000,
                   false,
                   {{2, 3, "Block Erasing -- ", N},
                    {2, 20, "Done            ", B},
                    {3, 3, "Programming   -- ", N},
                    {3, 20, "7FFFF", B},
                    {4, 3, "Flashed Successfully", N}}},
        LayoutCase{"uniform_sector",
                   "AMD 29F040B",
                   0x80000,
                   0x6F000,
                   0x2000,
                   false,
                   {{1, 3, "Block Erasing -- ", N},
                    {1, 20, "Done            ", B},
                    {2, 3, "Programming   -- ", N},
                    {2, 20, "7FFFF", B},
                    {3, 3, "Flashed Successfully", N}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace engine_test
