/*
 * Runs the program under test on virtual boards whose combined DMI/ESCD area lies at chip offset
 * 3A000h, then checks the chip and the screen. The area is read in 256-byte pages: byte 0 is the
 * record type (3 for ESCD, 4 for DMI), byte 1 is the number of data bytes in that page, byte 4 is
 * the record's page count, and data start at byte 8. Expected DMI data are built with block_of and
 * compared up to their used length. Where it applies, the tests also check that the ESCD record
 * and the chip outside the area are unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dmi_board_kit.h"

namespace dmi_board {
namespace {

// The combined area of these images: FFFFA000h to FFFFBFFFh, 32 pages.
constexpr size_t AREA = 0x3A000;
// 2000h bytes is 32 pages of 256.
constexpr size_t AREA_LENGTH = 0x2000;
constexpr size_t PAGE = 256;

const std::string CHIP_LINE = "Flash Memory: SST SST39SF020";

Bytes area_of(const Bytes& chip) { return slice(chip, AREA, AREA_LENGTH); }

// The used bytes of a block, as the firmware files them.
Bytes used_part(const Bytes& block) { return slice(block, 0, size_t(block[4] | block[5] << 8)); }

// The chip outside the combined area.
Bytes outside_area(Bytes chip) {
    chip.erase(chip.begin() + long(AREA), chip.begin() + long(AREA + AREA_LENGTH));
    return chip;
}

// The pages of the area's first ESCD record.
Bytes escd_record(const Bytes& area) {
    for (size_t page = 0; page < AREA_LENGTH / PAGE; ++page)
        if (area[page * PAGE] == 3) return slice(area, page * PAGE, area[page * PAGE + 4] * PAGE);
    return {};
}

harness::RunResult run(const Board& board, const std::vector<std::string>& options) {
    harness::RunResult result = board.pyreload(options);
    // Every run must exit with 0 and write nothing to the error stream.
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    return result;
}

// The program hands the rebuilt block to the firmware, which files it into DMI pages.
TEST(CombinedArea, UpdateIsFiledByTheFirmware) {
    Board board(harness::build_path("samples/combined256.rom"));
    const Bytes before = board.chip();
    const Bytes old_block = dmi_record(area_of(before));
    ASSERT_GE(old_block.size(), 8u);
    run(board, {"/DPS:Hello", "/DO1:oem"});
    const Bytes uuid = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // The expected block keeps the image's items in their order, replaces 0102h and adds 0B01h. It
    // takes over the old reserved byte 7 so that the checksum matches.
    const Bytes expected = block_of({text(0x0101, "Vorn Systems"),
                                     text(0x0102, "Hello"),
                                     text(0x0103, "Rev. C"),
                                     text(0x0104, "VB470-000815"),
                                     {0x0188, uuid},
                                     text(0x0201, "Vorn Systems"),
                                     text(0x0202, "VB-470ZX"),
                                     text(0x0B01, "oem")},
                                    old_block[7]);
    const Bytes after = board.chip();
    EXPECT_EQ(dmi_record(area_of(after)), used_part(expected));
    EXPECT_EQ(escd_record(area_of(after)), escd_record(area_of(before)));
    // Without this check, two missing records would compare equal.
    EXPECT_FALSE(escd_record(area_of(after)).empty());
    EXPECT_EQ(outside_area(after), outside_area(before));
    EXPECT_EQ(board.rows(), std::vector<std::string>{CHIP_LINE});
}

// The DMI record starts at page 5 behind the ESCD record and carries 280
// bytes: F8h in page 5, 20h in page 6; the last item runs over the page edge.
TEST(CombinedArea, UpdateGathersARecordOverTwoPages) {
    const std::string a(99, 'A'), b(99, 'B'), c(55, 'C');
    Board board(rom("size = 256K\nareas = combined\nescd_first = yes\ndmi_record_page = 5\ndmi.0101 = " + a +
                    "\ndmi.0102 = " + b + "\ndmi.0103 = " + c + "\n"));
    const Bytes before = board.chip();
    // Items of 100, 100 and 56 bytes, plus 8 header and 16 index bytes, make 280: F8h (248) in
    // page 5 and 20h (32) in page 6.
    ASSERT_EQ(before[AREA + 5 * PAGE], 4);
    ASSERT_EQ(before[AREA + 5 * PAGE + 1], 0xF8);
    ASSERT_EQ(before[AREA + 6 * PAGE + 1], 0x20);
    const Bytes old_block = dmi_record(area_of(before));
    ASSERT_EQ(old_block.size(), 280u);
    run(board, {"/DO1:x"});
    const Bytes expected =
        block_of({text(0x0101, a), text(0x0102, b), text(0x0103, c), text(0x0B01, "x")}, old_block[7]);
    const Bytes after = board.chip();
    EXPECT_EQ(dmi_record(area_of(after)), used_part(expected));
    EXPECT_EQ(escd_record(area_of(after)), escd_record(area_of(before)));
    EXPECT_EQ(board.rows(), std::vector<std::string>{CHIP_LINE});
}

// The same 280 bytes laid out 200 + 80: the first page is not full, and
// what stands behind its 200 data bytes belongs to no record.
TEST(CombinedArea, UpdateGathersOnlyTheCountedBytesOfEachPage) {
    const std::string a(99, 'A'), b(99, 'B'), c(55, 'C');
    Board board(rom("size = 256K\nareas = combined\nescd_first = yes\ndmi_record_page = 5\ndmi.0101 = " + a +
                    "\ndmi.0102 = " + b + "\ndmi.0103 = " + c + "\n"));
    Bytes chip = board.chip();
    const Bytes old_block = dmi_record(area_of(chip));
    ASSERT_EQ(old_block.size(), 280u);
    const size_t first = AREA + 5 * PAGE, second = AREA + 6 * PAGE;
    ASSERT_EQ(chip[first + 4], 2);
    // The record is rewritten by hand as 200 bytes in page 5 and 80 in page 6, with EEh filler
    // behind the first 200. A reader that ignored byte 1's count would pull that filler into the
    // block.
    chip[first + 1] = 200;
    put(chip, first + 8, slice(old_block, 0, 200));
    put(chip, first + 8 + 200, Bytes(48, 0xEE));
    chip[second + 1] = 80;
    put(chip, second + 8, slice(old_block, 200, 80));
    put(chip, second + 8 + 80, Bytes(168, 0xFF));
    board.program(chip);
    // The model must read the hand-made pages back to the old block before the run.
    ASSERT_EQ(dmi_record(area_of(board.chip())), old_block);
    run(board, {"/DO1:x"});
    const Bytes expected =
        block_of({text(0x0101, a), text(0x0102, b), text(0x0103, c), text(0x0B01, "x")}, old_block[7]);
    EXPECT_EQ(dmi_record(area_of(board.chip())), used_part(expected));
    EXPECT_EQ(board.rows(), std::vector<std::string>{CHIP_LINE});
}

TEST(CombinedArea, WithoutDmiRecordTheUpdateStartsAnEmptyBlock) {
    // With the DMI record erased there is no type-4 page, so an empty block is started and the
    // screen reports the reinitialisation.
    Board board(rom("size = 256K\nareas = combined\ndmi = erased\n"));
    const Bytes before = board.chip();
    ASSERT_EQ(dmi_record(area_of(before)), Bytes{});
    run(board, {"/DMS:Maker"});
    const Bytes after = board.chip();
    EXPECT_EQ(dmi_record(area_of(after)), used_part(block_of({text(0x0101, "Maker")})));
    EXPECT_EQ(escd_record(area_of(after)), escd_record(area_of(before)));
    EXPECT_EQ(outside_area(after), outside_area(before));
    EXPECT_EQ(board.rows(), (std::vector<std::string>{CHIP_LINE, "   Reinitialize DMI Data Format"}));
}

TEST(CombinedArea, DmiClearFilesTheEmptyBlock) {
    for (const char* option : {"/CDMI", "/IDMI"}) {
        Board board(harness::build_path("samples/combined256.rom"));
        const Bytes before = board.chip();
        run(board, {option});
        const Bytes after = board.chip();
        // A cleared block is 12 bytes, the header and the end entry, with the used length 0Ch in
        // bytes 4 and 5.
        EXPECT_EQ(dmi_record(area_of(after)),
                  (Bytes{0x41, 0x44, 0x46, 0x44, 0x0C, 0x00, 0xDA, 0xFF, 0x00, 0x00, 0x0C, 0x00}))
            << option;
        EXPECT_EQ(escd_record(area_of(after)), escd_record(area_of(before))) << option;
        EXPECT_EQ(outside_area(after), outside_area(before)) << option;
    }
}

// Only the type bytes of the first ESCD record's pages are programmed to 0; nothing is erased.
TEST(CombinedArea, EscdClearZeroesTheFirstRecordsTypeBytes) {
    Board board(
        rom("size = 256K\nareas = combined\ndmi_record_page = 3\nescd_record_page = 6\n"
            "escd_size = 600\ndmi.0101 = Vorn\n"));
    Bytes chip = board.chip();
    ASSERT_EQ(chip[AREA + 6 * PAGE], 3);
    ASSERT_EQ(chip[AREA + 6 * PAGE + 4], 3);
    // A second record further on is not looked at.
    chip[AREA + 12 * PAGE] = 3;
    chip[AREA + 12 * PAGE + 4] = 1;
    board.program(chip);
    run(board, {"/CESCD"});
    // The 600-byte record spans three pages, 6 to 8. Only their type bytes become 0, and the end
    // address shown is 3A000h + 9 * 256 - 1 = 3A8FFh.
    for (size_t page : {6, 7, 8}) chip[AREA + page * PAGE] = 0;
    EXPECT_EQ(board.chip(), chip);
    const std::string record = board.run_record();
    const size_t operations = record.find("chip operations:");
    ASSERT_NE(operations, std::string::npos);
    // The chip operations line of the run record must not mention an erase, since the zeroed bytes
    // are only programmed.
    EXPECT_EQ(record.substr(operations, record.find('\n', operations) - operations).find("erase"), std::string::npos)
        << record;
    EXPECT_EQ(board.rows(),
              (std::vector<std::string>{CHIP_LINE, "   Programming   -- 3A8FF", "   Flashed Successfully"}));
}

TEST(CombinedArea, EscdClearWithoutEscdRecordWritesNothing) {
    Board board(rom("size = 256K\nareas = combined\nescd = no\ndmi.0101 = Vorn\n"));
    const Bytes before = board.chip();
    run(board, {"/CESCD"});
    // Without an ESCD record the chip is not written and no programming rows appear.
    EXPECT_EQ(board.chip(), before);
    EXPECT_EQ(board.rows(), std::vector<std::string>{CHIP_LINE});
}

}  // namespace
}  // namespace dmi_board
