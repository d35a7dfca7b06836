// The rows a write leaves on the screen, per family: labels in the normal
// attribute, results and addresses in bright white.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine_board.h"

namespace engine_test {
namespace {

// A run of text starting at row and column, with one attribute for every character.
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
    // chip_size is the size of the blank image loaded before the run.
    std::vector<Segment> segments;  // every other cell of rows 1 to 24 is a normal blank
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

// Attribute values for the expected cells; only their low digit is compared.
constexpr uint8_t N = 0x07;
constexpr uint8_t B = 0x0F;

class ScreenLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ScreenLayout, FinalRowsHoldTheFamilysLines) {
    const LayoutCase& c = GetParam();
    EngineBoard board(c.chip);
    // The chip is blanked and the buffer is the same for every case, so the rows depend only on
    // the family, the region and no-erase.
    board.load_chip(std::vector<uint8_t>(c.chip_size, 0xFF));
    const harness::RunResult result =
        board.write_from_buffer(c.offset, c.length, pattern(32768, 7),
                                c.no_erase ? std::vector<std::string>{"no-erase"} : std::vector<std::string>{});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err << board.screen_text();

    // 80 columns by 25 rows is 2000 cells. Each cell is a character byte followed by an attribute
    // byte, which makes 4000 bytes.
    std::vector<uint8_t> expected(4000);
    for (size_t i = 0; i < expected.size(); i += 2) {
        expected[i] = ' ';
        expected[i + 1] = N;
    }
    for (const Segment& s : c.segments) {
        for (size_t i = 0; s.text[i] != '\0'; ++i) {
            // For example, row 2, column 20 starts at byte (2 × 80 + 20) × 2 = 360.
            const size_t cell = (s.row * 80 + s.column + i) * 2;
            expected[cell] = static_cast<uint8_t>(s.text[i]);
            expected[cell + 1] = s.attribute;
        }
    }
    const std::vector<uint8_t> real = board.screen_cells();
    ASSERT_EQ(real.size(), 4000u);
    // Row 0 is the chip line, written by identification. Attributes are
    // compared as one digit per cell (7 normal, F bright).
    for (int row = 1; row < 25; ++row) {
        std::string real_text, expected_text, real_attributes, expected_attributes;
        for (int column = 0; column < 80; ++column) {
            const size_t cell = (row * 80 + column) * 2;
            real_text += static_cast<char>(real[cell]);
            expected_text += static_cast<char>(expected[cell]);
            // Each attribute becomes its low digit in hex.
            real_attributes += "0123456789ABCDEF"[real[cell + 1] & 0x0F];
            expected_attributes += "0123456789ABCDEF"[expected[cell + 1] & 0x0F];
            // A set high digit (background or blink) becomes '?', which no expected digit equals,
            // so it fails the row.
            if ((real[cell + 1] & 0xF0) != 0) real_attributes.back() = '?';
        }
        // Each row is compared on its own, and a failure prints the whole screen.
        EXPECT_EQ(real_text, expected_text) << "row " << row << "\n" << board.screen_text();
        EXPECT_EQ(real_attributes, expected_attributes) << "attributes of row " << row;
    }
}

// In each case, the shown address is offset + length − 1, e.g. 1000h + 2000h − 1 = 2FFFh, except
// uniform_sector, which shows 7FFFF. The page label's four spaces push its address to column 21.
// Boot-block results are eight characters wide, the others sixteen. A firmware hub's lines start
// on row 2. AT49F002T adds a second programming line, 3BFFF, only for the region that ends at
// 37FFFh. A region ending at 39FFFh shows just one programming line.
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
        // The program-back line of the 96 KB block does not outlive it.
        LayoutCase{"boot_block_after_preserving",
                   "ATMEL AT49F002T",
                   0x40000,
                   0x20000,
                   0x1A000,
                   false,
                   {{1, 3, "Block Erasing -- ", N},
                    {1, 20, "Done    ", B},
                    {2, 3, "Programming   -- ", N},
                    {2, 20, "39FFF", B},
                    {3, 3, "Flashed Successfully", N}}},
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
