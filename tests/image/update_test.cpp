// The update procedure's screen and the limits it is refused by before
// anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "descriptions.h"
#include "image_kit.h"

namespace image_test {
namespace {

// Attribute byte expected at column 20 of the chip-erase row, which in "   Chip Erasing  -- Done"
// is the "D" of "Done".
constexpr uint8_t ATTR_BRIGHT = 0x0F;
// Attribute byte expected at column 3 of a refusal row, the first letter of "Error" after the
// three leading spaces.
constexpr uint8_t ATTR_ERROR = 0x47;

// The progress rows from the first write on (the file name above them may wrap).
std::vector<std::string> progress_rows(const std::vector<std::string>& rows) {
    // find_row gives a negative index when no row holds the text, so a screen with no block erase
    // yields no progress rows.
    int first = find_row(rows, "Block Erasing");
    if (first < 0) return {};
    // Trailing blank screen rows are dropped before returning, so the exact comparisons below
    // depend only on the lines the writes printed.
    std::vector<std::string> progress(rows.begin() + first, rows.end());
    while (!progress.empty() && progress.back().empty()) progress.pop_back();
    return progress;
}

// The file keeps the 1.01 build's own top 0x4000 bytes. Compare with the next test, where copying
// the board's top bytes into the file removes the "Chip Erasing" row.
TEST(UpdateScreen, WholeChipPathErasesTheChipFirst) {
    Board board("ATMEL AT49F002T", rom(split256("1.00")));
    const harness::RunResult run = board.pyreload({"/AUTO:" + rom(split256("1.01")).string()});
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> rows = board.rows();
    const int row = find_row(rows, "Chip Erasing  -- ");
    ASSERT_GE(row, 0) << board.screen();
    EXPECT_EQ(rows[static_cast<size_t>(row)], "   Chip Erasing  -- Done");
    EXPECT_EQ(board.attribute(row, 20), ATTR_BRIGHT);
    // Everything after the erase is written region by region, the boot block last.
    const std::vector<std::string> progress = progress_rows(rows);
    ASSERT_GE(progress.size(), 2u) << board.screen();
    // The last row is the final success line, so the row before it is the last write. 3FFFF is the
    // last offset of a 0x40000-byte (256 KB) image, so that write ends at the top of the chip.
    EXPECT_EQ(progress[progress.size() - 2], "   Programming   -- 3FFFF") << board.screen();
}

TEST(UpdateScreen, AreaPathOnTheAt49f002tWithEqualBootBlocks) {
    const std::vector<uint8_t> image = rom_bytes(split256("1.00"));
    std::vector<uint8_t> file = rom_bytes(split256("1.01"));
    // The file's top 0x4000 (16 KB) bytes are overwritten with the board's, so the two images
    // share that range.
    std::copy(image.end() - 0x4000, image.end(), file.end() - 0x4000);
    Board board("ATMEL AT49F002T", rom_of(image));
    const harness::RunResult run = board.pyreload({"/AUTO:" + rom_of(file).string()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_LT(find_row(board.rows(), "Chip Erasing"), 0) << board.screen();
}

TEST(UpdateScreen, BlankWritesOfTheLowerHalfShowOverOneAnother) {
    Board board("SST 39SF040", rom(split512("1.02", "size_code = 5Ah\n")));
    const harness::RunResult run = board.pyreload({"/AUTO:" + rom(split512("1.03")).string()});
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> rows = board.rows();
    // Eight blank writes leave the last one's lines; the main range and the boot block follow.
    const std::vector<std::string> progress = progress_rows(rows);
    // Each group of three rows is one write: erase, programming up to its end offset, success. The
    // lower half ends at 3FFFF of the 0x80000-byte chip, the main range at 79FFF and the boot
    // block at 7FFFF.
    EXPECT_EQ(
        progress,
        std::vector<std::string>({"   Block Erasing -- Done", "   Programming   -- 3FFFF", "   Flashed Successfully",
                                  "   Block Erasing -- Done", "   Programming   -- 79FFF", "   Flashed Successfully",
                                  "   Block Erasing -- Done", "   Programming   -- 7FFFF", "   Flashed Successfully"}))
        << board.screen();
}

TEST(UpdateScreen, CombinedAreaBeyond32KShowsItsBlankTailOverTheFirstWrite) {
    // The area spans 0xC000 bytes (48 KB). With the chip's last byte at FFFFFFFFh, a 256 KB chip
    // starts at FFFC0000h, so the area sits at offsets 0x30000 to 0x3BFFF. That is why the main
    // range stops at 2FFFF and the area's write ends at 3BFFF.
    const std::string area = "decomp_page = FFFFh\ncombined_start = FFFF0000h\ncombined_end = FFFFBFFFh\n";
    Board board("SST SST39SF020", rom(combined256("1.20", area)));
    const harness::RunResult run = board.pyreload({"/AUTO:" + rom(combined256("1.21", area)).string()});
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> rows = board.rows();
    // The main range, then the blank tail of the area over the rebuilt part's lines, then the boot block.
    const std::vector<std::string> progress = progress_rows(rows);
    EXPECT_EQ(
        progress,
        std::vector<std::string>({"   Block Erasing -- Done", "   Programming   -- 2FFFF", "   Flashed Successfully",
                                  "   Block Erasing -- Done", "   Programming   -- 3BFFF", "   Flashed Successfully",
                                  "   Block Erasing -- Done", "   Programming   -- 3FFFF", "   Flashed Successfully"}))
        << board.screen();
}

// Where a record of the image's decompression block starts.
size_t record_at(const std::vector<uint8_t>& image, const char* id) {
    // Records are looked for only in the top 0x10000 bytes, at 16-byte steps, matching the 6-byte
    // id.
    for (size_t at = image.size() - 0x10000; at < image.size(); at += 16)
        if (std::memcmp(&image[at], id, 6) == 0) return at;
    // ADD_FAILURE marks the test failed but lets it go on, and offset 0 is still returned to the
    // caller.
    ADD_FAILURE() << "no " << id << " record";
    return 0;
}

// Writes `value` little-endian, lowest byte first. For example, 0xFFFE0000 with 4 bytes gives 00
// 00 FE FF. image.at throws if the write would run past the end.
void put(std::vector<uint8_t>& image, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) image.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
}

// The image with its "*BBSN*" record's start and end rewritten.
std::vector<uint8_t> with_bbsn(std::vector<uint8_t> image, uint32_t start, uint32_t end) {
    const size_t at = record_at(image, "*BBSN*");
    // The record layout used here: a 6-byte id, the start address at +6 and the end address at
    // +10, each 4 bytes.
    put(image, at + 6, start, 4);
    put(image, at + 10, end, 4);
    return image;
}

// The image with its "*BBSS*" record's DMI page rewritten.
std::vector<uint8_t> with_dmi_page(std::vector<uint8_t> image, uint16_t page) {
    // The DMI page is a 2-byte field 18 bytes into the "*BBSS*" record.
    put(image, record_at(image, "*BBSS*") + 18, page, 2);
    return image;
}

// One update that must be refused. `options` are appended after the /AUTO argument, and `message`
// must appear on screen with `exit_code` returned.
struct Refusal {
    const char* name;
    const char* chip;
    std::string board_image;
    std::vector<uint8_t> file;
    std::vector<std::string> options;
    const char* message;
    int exit_code;
};

std::vector<Refusal> refusals() {
    const std::string split_old = split256("1.00");
    const std::string combined_old = combined256("1.20");
    const std::vector<uint8_t> combined_new = rom_bytes(combined256("1.21"));
    // Examples behind the cases below. FFFE0000h to FFFFBFFFh is 0x1C000 bytes (112 KB). FFFFA000h
    // to FFFF9FFEh ends two bytes below its start. FFFA0000h lies inside a 512 KB chip but below
    // the start of the 256 KB file. The 48 KB area48 passes on the SST39SF020 in the screen test
    // above but not on the AT49F002T.
    const std::string area48 = "decomp_page = FFFFh\ncombined_start = FFFF0000h\ncombined_end = FFFFBFFFh\n";
    // clang-format off
    return {
        {"file larger than the chip", "SST SST39SF020", split_old, rom_bytes(split512("1.03")), {},
         "Error !!! File Size Failure.", 53},
        {"combined area of 112 KB", "SST SST39SF020", combined_old, with_bbsn(combined_new, 0xFFFE0000, 0xFFFFBFFF),
         {}, "Error !!! The DMI/ESCD area is larger than 64 KB.", 75},
        {"combined area ending below its start", "SST SST39SF020", combined_old,
         with_bbsn(combined_new, 0xFFFFA000, 0xFFFF9FFE), {}, "Error !!! The DMI/ESCD area is larger than 64 KB.", 75},
        {"more than 128 pages to keep", "SST SST39SF020", combined_old,
         rom_bytes(combined256("1.21", "decomp_page = FFFFh\ncombined_start = FFFE8000h\ncombined_end = "
                                       "FFFF7FFFh\nescd_size = 40000\n")),
         {"/CESCD"}, "Error !!! The DMI/ESCD area has too many pages to keep.", 75},
        {"combined area outside the chip", "SST SST39SF020", combined_old,
         with_bbsn(combined_new, 0xFFF00000, 0xFFF01FFF), {}, "Error !!! The DMI/ESCD area lies outside the flash.",
         75},
        {"combined area outside the file", "SST 39SF040", split512("1.02"),
         with_bbsn(combined_new, 0xFFFA0000, 0xFFFA1FFF), {}, "Error !!! The DMI/ESCD area lies outside the ROM file.",
         75},
        {"saved area above 32 KB", "ATMEL AT49F002T", combined256("1.20", area48),
         rom_bytes(combined256("1.21", area48)), {}, "Error !!! The DMI/ESCD area is larger than 32 KB.", 75},
        {"DMI area from the file outside the chip", "SST SST39SF020", split_old,
         with_dmi_page(rom_bytes(split256("1.01")), 0xFF00), {"/CDMI"}, "Error !!! The DMI area lies outside the flash.",
         75},
        {"boot block outside the chip", "SST SST39SF020", split_old, rom_bytes(split256("1.01", "boot_page = FF00h\n")),
         {}, "Error !!! The boot block lies outside the flash.", 75},
        {"boot block below the main range", "SST 39SF040", split512("1.02"),
         rom_bytes(split512("1.03", "boot_page = FF90h\n")), {"/IDMI"},
         "Error !!! The boot block lies below the main BIOS range.", 75},
        {"gap off the erase step", "SST SST39SF020", split_old, rom_bytes(split256("1.01", "dmi_length = 800h\n")), {},
         "Error !!! The main BIOS range does not fit the flash's erase blocks.", 75},
    };
    // clang-format on
}

TEST(UpdateLimits, RefusedBeforeTheFirstWrite) {
    for (const Refusal& r : refusals()) {
        Board board(r.chip, rom(r.board_image));
        // Both the chip's bytes and its operation count are checked afterwards, so a refusal must
        // come before any erase or write.
        const std::vector<uint8_t> before = board.chip();
        std::vector<std::string> arguments = {"/AUTO:" + rom_of(r.file).string()};
        arguments.insert(arguments.end(), r.options.begin(), r.options.end());
        const harness::RunResult run = board.pyreload(arguments);
        EXPECT_EQ(run.exit_code, r.exit_code) << r.name << "\n" << board.screen();
        const std::vector<std::string> rows = board.rows();
        const int row = find_row(rows, r.message);
        EXPECT_GE(row, 0) << r.name << "\n" << board.screen();
        // The attribute is checked only when the row exists, since a negative index cannot address
        // the screen.
        if (row >= 0) {
            EXPECT_EQ(board.attribute(row, 3), ATTR_ERROR) << r.name;
        }
        EXPECT_EQ(board.chip(), before) << r.name;
        EXPECT_EQ(board.chip_operations(), 0u) << r.name;
    }
}

TEST(UpdateLimits, AnAreaTheUpdateDoesNotUseMayLieAnywhere) {
    // This uses the same file as the "DMI area from the file" refusal, but without /CDMI, and the
    // update ends with 0.
    Board board("SST SST39SF020", rom(split256("1.00")));
    const harness::RunResult run =
        board.pyreload({"/AUTO:" + rom_of(with_dmi_page(rom_bytes(split256("1.01")), 0xFF00)).string()});
    EXPECT_EQ(run.exit_code, 0) << board.screen();
}

}  // namespace
}  // namespace image_test

namespace image_test {
namespace {

// A read-back difference lets the update go on, but the run must not end as a success.
TEST(UpdateScreen, CompareFailureGoesOnAndEndsTheRunWith52) {
    const std::vector<uint8_t> file = rom_bytes(split256("1.01"));
    // The search starts at 0x1000 and skips 0xFF bytes, so the chosen byte has at least one zero
    // bit.
    size_t stuck = 0x1000;
    while (file[stuck] == 0xFF) ++stuck;
    char knob[64];
    // mask & -mask keeps the lowest bit that is 0 in the file byte. For example, a byte of 0xF3
    // gives mask 0x0C and bit 0x04.
    const uint8_t mask = uint8_t(~file[stuck]);
    std::snprintf(knob, sizeof knob, "stuck_bits=%zX:%02X", stuck, unsigned(mask & -mask));
    Board board("SST SST39SF020", rom(split256("1.00")), {knob});
    const harness::RunResult run = board.pyreload({"/AUTO:" + rom(split256("1.01")).string()});
    EXPECT_EQ(run.exit_code, 52) << board.screen();
    // Screen row 22 holds the final error line.
    EXPECT_EQ(board.rows()[22], "   Error !!! Data Compare Failure") << board.screen();
    // The boot block, written after the failing main range, holds the file's bytes.
    const std::vector<uint8_t> chip = board.chip();
    // The top 0x4000 bytes are compared, the range written last.
    EXPECT_TRUE(std::equal(file.end() - 0x4000, file.end(), chip.end() - 0x4000));
}

}  // namespace
}  // namespace image_test
