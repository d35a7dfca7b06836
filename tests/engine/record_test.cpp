// How the families drive the part, as the board counted it: pages, sector
// steps, erases left out, lock registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "engine_board.h"

namespace engine_test {
namespace {

// Counts the bytes in [from, to) that differ from FFh. The tests use this as the expected number
// of single-byte program operations, since a blank source programs nothing. to must not exceed
// bytes.size().
uint32_t programmed_bytes(const std::vector<uint8_t>& bytes, uint32_t from, uint32_t to) {
    return static_cast<uint32_t>(
        std::count_if(bytes.begin() + from, bytes.begin() + to, [](uint8_t v) { return v != 0xFF; }));
}

TEST(PageFamily, WholeChipIsTakenInPagesOf256) {
    EngineBoard board("ATMEL AT29C020A");
    // 40000h bytes in 256-byte pages is 40000h / 100h = 1024 page writes. The other two counts
    // show that this family uses neither byte programs nor sector erases.
    const harness::RunResult result = board.write_from_file(0, 0x40000, pattern(0x40000, 21));
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::string record = board.run_record();
    EXPECT_EQ(operation_count(record, "page-write"), 1024u) << record;
    EXPECT_EQ(operation_count(record, "program"), 0u) << record;
    EXPECT_EQ(operation_count(record, "sector-erase"), 0u) << record;
    // Column 3 onward: the page label has four spaces before the dashes, and the address is the
    // region's last byte, 3FFFFh.
    EXPECT_EQ(board.row_text(1).substr(3, 23), "Programming    -- 3FFFF");
}

TEST(PageFamily, FirstAddressShownIsTheFirstPagesLastByte) {
    // The board loses power during the first page, freezing the screen there.
    EngineBoard board("ATMEL AT29C020A", {"power_fail_after=100"});
    const harness::RunResult result = board.write_from_file(0, 0x40000, pattern(0x40000, 22));
    // Exit code 121 is the board's power-fail outcome, so the screen is read as it stood when
    // power went.
    ASSERT_EQ(result.exit_code, 121) << result.out << result.err << board.screen_text();
    // The frozen row shows 000FF, the last byte of the first page, so a page's address is already
    // on the screen while that page is being written.
    EXPECT_EQ(board.row_text(1).substr(3, 23), "Programming    -- 000FF") << board.screen_text();
}

TEST(PageFamily, PagesOf128WriteTheirFFhBytesToo) {
    EngineBoard board("SST 29EE020");
    const std::vector<uint8_t> before = pattern(0x40000, 23);
    board.load_chip(before);
    const std::vector<uint8_t> blank(32768, 0xFF);
    // The region is 1000h bytes, and 1000h / 80h gives 32 pages. Every page is written although
    // all its source bytes are FFh, so the region ends up blank while the rest of the chip keeps
    // its pattern.
    const harness::RunResult result = board.write_from_buffer(0x1000, 0x1000, blank);
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(operation_count(board.run_record(), "page-write"), 32u) << board.run_record();
    EXPECT_EQ(first_difference(board.chip(), after_buffer_write(before, blank, 0x1000, 0x1000)), "");
}

// A chip name and the number of sector erases its family records for the 4 KB region 3000h–3FFFh.
struct SectorStep {
    const char* chip;
    uint32_t erases_for_4k;
};

// Lets gtest print the chip name for a failing case instead of the struct's raw bytes.
void PrintTo(const SectorStep& c, std::ostream* os) { *os << c.chip; }

class SectorSteps : public ::testing::TestWithParam<SectorStep> {};

TEST_P(SectorSteps, ErasesInTheTypesStep) {
    EngineBoard board(GetParam().chip);
    const harness::RunResult result = board.write_from_buffer(0x3000, 0x1000, pattern(32768, 24));
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    // The count is 1000h divided by the erase step. 8 means 512-byte steps, 4 means 1 KB, 16 means
    // 256 bytes, and 1 means one 4 KB sector.
    EXPECT_EQ(operation_count(board.run_record(), "sector-erase"), GetParam().erases_for_4k) << board.run_record();
}

// Each case's test name is built from its chip name by test_name.
INSTANTIATE_TEST_SUITE_P(Engine, SectorSteps,
                         ::testing::Values(SectorStep{"SST SST49LF020", 8},  // 512-byte steps, as type 14h wants
                                           SectorStep{"SST SST39SF020", 1}, SectorStep{"IMT IM29F002T", 8},
                                           SectorStep{"MOSEL V29C51004T/SYNCMOS F29C51004T", 4},
                                           SectorStep{"SST SST28SF040A", 16}, SectorStep{"SST 39SF040", 1}),
                         [](const ::testing::TestParamInfo<SectorStep>& info) { return test_name(info.param.chip); });

TEST(SectorFamily, BlankSourceErasesAndProgramsNothing) {
    EngineBoard board("SST SST39SF020");
    // The region 8000h–FFFFh is erased in eight 4 KB sectors. An all-FFh buffer leaves nothing to
    // program, so the region must read FFh afterwards.
    const harness::RunResult result = board.write_from_buffer(0x8000, 0x8000, std::vector<uint8_t>(32768, 0xFF));
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::string record = board.run_record();
    EXPECT_EQ(operation_count(record, "sector-erase"), 8u) << record;
    EXPECT_EQ(operation_count(record, "program"), 0u) << record;
    const std::vector<uint8_t> chip = board.chip();
    EXPECT_TRUE(std::all_of(chip.begin() + 0x8000, chip.begin() + 0x10000, [](uint8_t v) { return v == 0xFF; }));
}

class NoErase : public ::testing::TestWithParam<const char*> {};

TEST_P(NoErase, LeavesTheEraseOut) {
    EngineBoard board(GetParam());
    const std::vector<uint8_t> chip = board.chip();
    std::vector<uint8_t> blank(chip.size(), 0xFF);
    // The chip is blanked first, because without an erase, programming alone can only bring the
    // region to the buffer's data if the region starts out as FFh.
    board.load_chip(blank);
    const std::vector<uint8_t> data = pattern(32768, 25);
    const harness::RunResult result = board.write_from_buffer(0x4000, 0x2000, data, {"no-erase"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::string record = board.run_record();
    EXPECT_EQ(operation_count(record, "sector-erase"), 0u) << record;
    // The 2000h-byte region takes the buffer from its start, so one program operation is expected
    // per non-FFh byte among the buffer's first 2000h bytes.
    EXPECT_EQ(operation_count(record, "program"), programmed_bytes(data, 0, 0x2000)) << record;
    EXPECT_EQ(first_difference(board.chip(), after_buffer_write(blank, data, 0x4000, 0x2000)), "");
    // With no erase line, the programming line moves up to row 1, and its label has three spaces
    // before the dashes.
    EXPECT_EQ(board.screen_text().find("Block Erasing -- "), std::string::npos) << board.screen_text();
    EXPECT_EQ(board.row_text(1).substr(3, 17), "Programming   -- ");
}

// The three chips that take the no-erase variant.
INSTANTIATE_TEST_SUITE_P(Engine, NoErase, ::testing::Values("SST SST39SF020", "SST 49LF004A", "SST SST28SF040A"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return test_name(info.param); });

// Without the erase only single bytes are programmed, so no sector boundary
// is at stake: a 256-byte page in the middle of a 4 KB sector is taken.
TEST(NoEraseRegion, NeedsNoSectorBoundary) {
    EngineBoard board("SST SST39SF020");
    const std::vector<uint8_t> before = pattern(0x40000, 30);
    std::vector<uint8_t> chip = before;
    // Only 3A100h–3A1FFh is blanked, so programming without an erase can place the data there
    // while the rest keeps its pattern.
    std::fill(chip.begin() + 0x3A100, chip.begin() + 0x3A200, 0xFF);
    board.load_chip(chip);
    const std::vector<uint8_t> data = pattern(32768, 31);
    // 3A100h is not on a 4 KB boundary, and the run must still succeed with zero sector erases.
    const harness::RunResult result = board.write_from_buffer(0x3A100, 0x100, data, {"no-erase"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err << board.screen_text();
    EXPECT_EQ(first_difference(board.chip(), after_buffer_write(chip, data, 0x3A100, 0x100)), "");
    EXPECT_EQ(operation_count(board.run_record(), "sector-erase"), 0u);
}

// A page write replaces its whole page whether or not an erase was asked for.
TEST(NoEraseRegion, PageWritePartsStillNeedWholePages) {
    EngineBoard board("ATMEL AT29C020A");
    const std::vector<uint8_t> before = board.chip();
    // 3A080h is half a page past a 256-byte boundary. Exit code 53 and the row 22 message are
    // expected, and no byte of the chip may change.
    const harness::RunResult result = board.write_from_buffer(0x3A080, 0x100, pattern(32768, 32), {"no-erase"});
    EXPECT_EQ(result.exit_code, 53) << result.out << result.err;
    EXPECT_EQ(board.row_text(22).substr(3, 33), "Error -- Flash Region Not Aligned");
    EXPECT_EQ(first_difference(board.chip(), before), "");
}

// Same part size, same commands, same region and data: the runs differ only
// by the eight lock-register writes of the parts that have them.
TEST(SectorFamilyB, OnlyTypes32hVariant0And36hWriteLockRegisters) {
    const std::vector<uint8_t> data = pattern(32768, 26);
    // Each chip is blanked before the same region and data are written. The runs then differ only
    // in how the family drives the part, and the lambda returns their total bus writes.
    auto writes_of = [&](const char* chip) {
        EngineBoard board(chip);
        board.load_chip(std::vector<uint8_t>(board.chip().size(), 0xFF));
        const harness::RunResult result = board.write_from_buffer(0x2000, 0x2000, data);
        EXPECT_EQ(result.exit_code, 0) << chip << result.out << result.err;
        return bus_writes(board.run_record());
    };
    // 512 KB parts
    const uint64_t plain = writes_of("SST 39SF040");
    // 49LF004 issues exactly the bus writes of 39SF040, while 49LF004A adds the eight
    // lock-register writes.
    EXPECT_EQ(writes_of("SST 49LF004"), plain);
    EXPECT_EQ(writes_of("SST 49LF004A"), plain + 8);
    // 256 KB parts; the first sector form sends the same cycles for this region
    EXPECT_EQ(writes_of("SST 49LF002A"), writes_of("SST SST39SF020") + 8);
}

TEST(BootBlockFamily, AT49F002TProgramsItsParameterBlocksBack) {
    const std::vector<uint8_t> before = pattern(0x40000, 27);
    const std::vector<uint8_t> file = pattern(0x40000, 28);
    // For each chip, writes the file over 20000h–37FFFh of the old pattern, checks the result, and
    // returns the number of single-byte programs.
    auto programs_of = [&](const char* chip) {
        EngineBoard board(chip);
        board.load_chip(before);
        const harness::RunResult result = board.write_from_file(0x20000, 0x18000, file);
        EXPECT_EQ(result.exit_code, 0) << chip << result.out << result.err;
        EXPECT_EQ(first_difference(board.chip(), after_file_write(before, file, 0x20000, 0x18000)), "") << chip;
        return operation_count(board.run_record(), "program");
    };
    const uint64_t without = programs_of("PMC PM29F002T");
    // PM29F002T programs only the file's non-FFh bytes of 20000h–37FFFh.
    EXPECT_EQ(without, programmed_bytes(file, 0x20000, 0x38000));
    // AT49F002T also programs back the non-FFh bytes that the old chip held at 38000h–3BFFFh.
    // Since the chip must still match after_file_write, those bytes come back unchanged.
    EXPECT_EQ(programs_of("ATMEL AT49F002T"), without + programmed_bytes(before, 0x38000, 0x3C000));
}

// The file ends a third of the way into the 96 KB block: the run ends with 51,
// but the parameter blocks saved before that block's erase still go back.
TEST(BootBlockFamily, ShortFileStillProgramsTheParameterBlocksBack) {
    const std::vector<uint8_t> before = pattern(0x40000, 30);
    const std::vector<uint8_t> file = pattern(0x28000, 31);
    auto programs_of = [&](const char* chip) {
        EngineBoard board(chip);
        board.load_chip(before);
        // The file is really 28000h bytes, but file-size=40000 claims the chip's size. Offsets in
        // the file then match chip offsets, and reading fails past 28000h.
        const harness::RunResult result = board.write_from_file(0x20000, 0x18000, file, {"file-size=40000"});
        EXPECT_EQ(result.exit_code, 51) << chip << result.out << result.err << board.screen_text();
        EXPECT_NE(board.screen_text().find("File Reading in Failure"), std::string::npos) << board.screen_text();
        return operation_count(board.run_record(), "program");
    };
    const uint64_t without = programs_of("PMC PM29F002T");
    // Programming stops where the file ends, so only the file's non-FFh bytes of 20000h–27FFFh are
    // programmed.
    EXPECT_EQ(without, programmed_bytes(file, 0x20000, 0x28000));
    EXPECT_EQ(programs_of("ATMEL AT49F002T"), without + programmed_bytes(before, 0x38000, 0x3C000));
}

TEST(EveryFamily, WorksInsideTheBracket) {
    for (const char* chip : {"ATMEL AT29C020A", "SST SST39SF020", "SST 49LF002A", "SST SST28SF040A", "ATMEL AT49F002T",
                             "AMD Am29F002NT", "Intel 82802AB", "EON EN29F040"}) {
        SCOPED_TRACE(chip);
        EngineBoard board(chip);
        const harness::RunResult result = board.write_from_buffer(0x1F000, 0x2000, pattern(32768, 29));
        ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
        EXPECT_EQ(bracket_violations(board.run_record()), 0u) << board.run_record();
        // The harness sets the lockout to 17h before write_flash_region and to 0 afterwards, so
        // the last recorded value must be 0000h.
        EXPECT_EQ(last_lockout(board.run_record()), "0000h");
    }
}

}  // namespace
}  // namespace engine_test
