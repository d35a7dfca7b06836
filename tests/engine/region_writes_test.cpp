// Every part with an algorithm takes exactly the bytes of the region it is
// given, from the ROM file or from the work buffer, and nothing outside it.
#include <gtest/gtest.h>

#include <string>

#include "engine_board.h"

namespace engine_test {
namespace {

// The label is shown by SCOPED_TRACE. offset and length are in chip bytes, and from_buffer picks
// the 32 KB work buffer instead of the ROM file.
struct RegionCase {
    const char* what;
    uint32_t offset;
    uint32_t length;
    bool from_buffer;
};

// One block of each family, away from the bottom of the chip.
RegionCase one_block(const Part& part) {
    // Families with fixed blocks get an explicit block. All others get their fourth step, e.g. a 4
    // KB step gives offset 3000h and length 1000h.
    switch (part.type) {
    case 0x21: return {"one 8 KB parameter block from the file", 0x38000, 0x2000, false};
    case 0x22: return {"one 32 KB block from the file", 0x30000, 0x8000, false};
    case 0x31:
    case 0x35:
    case 0x37:
    case 0x39: return {"one 64 KB block from the file", 0x10000, 0x10000, false};
    default: return {"one sector or page from the file", 3 * step_of(part), step_of(part), false};
    }
}

std::vector<RegionCase> region_cases(const Part& part) {
    // 9000h bytes is more than the 32 KB buffer, so after_buffer_write expects the last 1000h
    // bytes to repeat the buffer's start.
    std::vector<RegionCase> cases{
        {"the whole chip from the file", 0, part.size, false},
        {"36 KB from the buffer, repeating it after 32 KB", 0x10000, 0x9000, true},
        one_block(part),
        // Ends inside the blocks on both sides of 20000h: both are rebuilt in memory.
        {"8 KB across 20000h from the file", 0x1F000, 0x2000, false},
        {"8 KB across 20000h from the buffer", 0x1F000, 0x2000, true},
    };
    // Only type 21h gets the whole 96 KB block 20000h–37FFFh.
    if (part.type == 0x21) cases.push_back({"the 96 KB block from the file", 0x20000, 0x18000, false});
    if (is_block_family(part))
        cases.push_back({"a few bytes in the top block from the buffer", part.size - 0x3001, 0x1235, true});
    return cases;
}

class RegionWrites : public ::testing::TestWithParam<Part> {};

TEST_P(RegionWrites, ChipHoldsTheRegionAndKeepsEverythingElse) {
    const Part& part = GetParam();
    EngineBoard board(part.name);
    // The seed depends on type and variant and is bumped before each pattern. Chip and source
    // therefore always differ, within a case and from case to case.
    uint32_t seed = part.type * 16 + part.variant;
    for (const RegionCase& region : region_cases(part)) {
        SCOPED_TRACE(region.what);
        const std::vector<uint8_t> before = pattern(part.size, ++seed);
        // The chip is reloaded for each case, so no earlier write carries into the next check.
        board.load_chip(before);
        // A file source is made exactly the chip's size, so file offsets equal chip offsets.
        const std::vector<uint8_t> source = pattern(region.from_buffer ? 32768 : part.size, ++seed);

        const harness::RunResult result = region.from_buffer
            ? board.write_from_buffer(region.offset, region.length, source)
            : board.write_from_file(region.offset, region.length, source);

        ASSERT_EQ(result.exit_code, 0) << result.out << result.err << board.screen_text();
        const std::vector<uint8_t> expected = region.from_buffer
            ? after_buffer_write(before, source, region.offset, region.length)
            : after_file_write(before, source, region.offset, region.length);
        EXPECT_EQ(first_difference(board.chip(), expected), "");
        // Besides the chip contents, the success text must be on the screen.
        EXPECT_NE(board.screen_text().find("Flashed Successfully"), std::string::npos) << board.screen_text();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPart, RegionWrites, ::testing::ValuesIn(parts_with_algorithm()),
                         [](const ::testing::TestParamInfo<Part>& info) { return test_name(info.param.name); });

// The ROM file and the chip meet at their tops, whatever their sizes.
TEST(FileAlignment, LargerFileGivesItsUpperPart) {
    // An 80000h file on a 40000h chip: chip offset 3C000h takes file offset 3C000h + (80000h −
    // 40000h) = 7C000h.
    EngineBoard board("SST SST39SF020");
    const std::vector<uint8_t> before = pattern(0x40000, 1);
    board.load_chip(before);
    const std::vector<uint8_t> file = pattern(0x80000, 2);
    const harness::RunResult result = board.write_from_file(0x3C000, 0x4000, file);
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(first_difference(board.chip(), after_file_write(before, file, 0x3C000, 0x4000)), "");
    EXPECT_EQ(board.chip()[0x3C000], file[0x7C000]);
}

TEST(FileAlignment, SmallerFileLandsInTheUpperHalf) {
    // A 40000h file on an 80000h chip: chip offset 40000h takes file offset 40000h − (80000h −
    // 40000h) = 0.
    EngineBoard board("SST 39SF040");
    const std::vector<uint8_t> before = pattern(0x80000, 3);
    board.load_chip(before);
    const std::vector<uint8_t> file = pattern(0x40000, 4);
    const harness::RunResult result = board.write_from_file(0x40000, 0x40000, file);
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(first_difference(board.chip(), after_file_write(before, file, 0x40000, 0x40000)), "");
    EXPECT_EQ(board.chip()[0x40000], file[0]);
}

}  // namespace
}  // namespace engine_test
