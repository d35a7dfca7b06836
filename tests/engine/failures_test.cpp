// What the engine does when a write cannot be done as asked: the report, the
// exit code, and the chip left as the failure found it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include "engine_board.h"

namespace engine_test {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The 5Ah written coming back as 5Bh shows bit 0 of 01234h held at one. A compare failure does not
// cut the run short: write_flash_region still returns and the run exits with 0, only without the
// success line.
TEST(CompareFailure, StuckBitIsReportedAndTheRunGoesOn) {
    EngineBoard board("SST SST39SF020", {"stuck_bits=0x1234:0x01"});
    board.load_chip(std::vector<uint8_t>(0x40000, 0xFF));
    std::vector<uint8_t> buffer(32768, 0x00);
    buffer[0x1234] = 0x5A;
    const harness::RunResult result = board.write_from_buffer(0, 0x2000, buffer);

    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(has(result.out, "write_flash_region returned")) << result.out;
    EXPECT_EQ(board.chip()[0x1234], 0x5B);
    const std::string screen = board.screen_text();
    EXPECT_TRUE(has(screen, "Address (01234h) -- Expected (5Ah), Real (5Bh)")) << screen;
    EXPECT_FALSE(has(screen, "Flashed Successfully")) << screen;
    // Row 22 holds the error from column 3 in attribute 0Fh; row 24 holds the prompt.
    EXPECT_EQ(board.row_text(22).substr(3, 30), "Error !!! Data Compare Failure");
    EXPECT_EQ(board.attribute(22, 3), 0x0F);
    EXPECT_EQ(board.row_text(24).substr(3, 21), "Press ESC To Continue");
}

TEST(CompareFailure, AddressLineColoursTheBytes) {
    EngineBoard board("SST SST39SF020", {"stuck_bits=0x28003:0x80"});
    std::vector<uint8_t> buffer(32768, 0x11);
    // Chip offset 28003h is region byte 8003h and so takes buffer byte 3: 11h is expected, and the
    // stuck 80h bit turns it into 91h.
    const harness::RunResult result = board.write_from_buffer(0x20000, 0x9000, buffer);
    ASSERT_EQ(result.exit_code, 0) << result.err;

    int row = -1;
    // rfind at position 0 is a prefix test; rows 0 to 21 are searched, and the last match wins.
    for (int r = 0; r < 22; ++r)
        if (board.row_text(r).rfind("   Address (28003h)", 0) == 0) row = r;
    ASSERT_GE(row, 0) << board.screen_text();
    const std::string line = "Address (28003h) -- Expected (11h), Real (91h)";
    EXPECT_EQ(board.row_text(row).substr(3, line.size()), line);
    for (size_t i = 0; i < line.size(); ++i) {
        // Indexes 30 to 32 of the line are "11h" and 42 to 44 are "91h". Only these are 0Fh, the
        // rest 07h, at screen column 3 + i.
        const bool value = (i >= 30 && i < 33) || (i >= 42 && i < 45);
        EXPECT_EQ(board.attribute(row, static_cast<int>(3 + i)), value ? 0x0F : 0x07) << "column " << 3 + i;
    }
}

struct EndCase {
    const char* what;
    const char* chip;
    std::vector<std::string> settings;
    const char* text;
    int row;
    int exit_code;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class FailedEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(FailedEnds, ShowTheirTextEndWithTheirCodeAndReleaseTheLockout) {
    const EndCase& c = GetParam();
    EngineBoard board(c.chip, c.settings);
    const std::vector<uint8_t> before = board.chip();
    // Writes 10000h bytes at 10000h. Every case must stop before write_flash_region returns and
    // must leave the remote lockout set back to 0000h.
    const harness::RunResult result = board.write_from_buffer(0x10000, 0x10000, pattern(32768, 9));

    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err << board.screen_text();
    EXPECT_FALSE(has(result.out, "write_flash_region returned"));
    if (c.row >= 0) {
        EXPECT_EQ(board.row_text(c.row).substr(3, std::string(c.text).size()), c.text) << board.screen_text();
        EXPECT_EQ(board.row_text(24).substr(3, 21), "Press ESC To Continue");
    } else {
        EXPECT_TRUE(has(board.screen_text(), c.text)) << board.screen_text();
    }
    EXPECT_EQ(last_lockout(board.run_record()), "0000h") << board.run_record();
    // In this table 30 goes with the unknown flash types, for which the chip must come out
    // unchanged.
    if (c.exit_code == 30) {
        EXPECT_EQ(first_difference(board.chip(), before), "");
    }
}

// The lockdown and Vpp cases stop during block erasing with 32; the last two name the chip by a
// pair of hex fields instead of a part name, are not recognised, and end with 30.
INSTANTIATE_TEST_SUITE_P(
    Engine, FailedEnds,
    ::testing::Values(
        EndCase{"lockdown", "Intel 82802AB", {"fwh_lockdown=yes"}, "Block Erasing -- Device Write protected", -1, 32},
        EndCase{"vpp", "Intel 82802AA", {"vpp_low=yes"}, "Block Erasing -- Vpp Range Error ", -1, 32},
        EndCase{"vpp_st", "ST M50FW040", {"vpp_low=yes"}, "Block Erasing -- Vpp Range Error ", -1, 32},
        EndCase{"type13", "C2:2A", {}, "Error -- Flash Type Unknown", 22, 30},
        EndCase{"type02", "89:94", {}, "Error -- Flash Type Unknown", 22, 30}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.what); });

struct RegionRefusal {
    const char* what;
    const char* chip;
    uint32_t offset;
    uint32_t length;
    uint32_t file_size;  // 0: a buffer source
    const char* text;
};

void PrintTo(const RegionRefusal& c, std::ostream* os) { *os << c.what; }

class RefusedRegions : public ::testing::TestWithParam<RegionRefusal> {};

TEST_P(RefusedRegions, NothingIsErasedAndTheRunEndsWith53) {
    const RegionRefusal& c = GetParam();
    EngineBoard board(c.chip);
    const std::vector<uint8_t> before = board.chip();
    const harness::RunResult result = c.file_size == 0
        ? board.write_from_buffer(c.offset, c.length, pattern(32768, 5))
        : board.write_from_file(c.offset, c.length, pattern(c.file_size, 5));

    // 53, the refusal on row 22 and no Block Erasing text: the region is refused before any erase,
    // and the chip must stay as it was.
    EXPECT_EQ(result.exit_code, 53) << result.out << result.err;
    EXPECT_EQ(board.row_text(22).substr(3, std::string(c.text).size()), c.text) << board.screen_text();
    EXPECT_FALSE(has(board.screen_text(), "Block Erasing")) << board.screen_text();
    EXPECT_EQ(first_difference(board.chip(), before), "");
    EXPECT_EQ(last_lockout(board.run_record()), "0000h") << board.run_record();
}

// 3F000h + 2000h = 41000h runs past the 40000h chip; 10000h + FFFFF000h passes 4 GB, which 32 bits
// would wrap to F000h; steps of 4096 put 800h off a sector, steps of 256 put 180h off a page, and
// SST49LF020's 1200h and 200h fall inside a sector; a 256 KB file on the 512 KB SST 39SF040 starts
// at 40000h, above 3F000h.
INSTANTIATE_TEST_SUITE_P(
    Engine, RefusedRegions,
    ::testing::Values(
        RegionRefusal{"past_the_end", "SST SST39SF020", 0x3F000, 0x2000, 0, "Error -- Flash Region Out of Range"},
        RegionRefusal{"beyond_4gb", "AMD 29F040B", 0x10000, 0xFFFFF000, 0, "Error -- Flash Region Out of Range"},
        RegionRefusal{"offset_off_sector", "SST SST39SF020", 0x800, 0x1000, 0, "Error -- Flash Region Not Aligned"},
        RegionRefusal{"length_off_page", "ATMEL AT29C020A", 0x1000, 0x180, 0, "Error -- Flash Region Not Aligned"},
        RegionRefusal{"part_of_4k_sector", "SST SST49LF020", 0x1200, 0x200, 0, "Error -- Flash Region Not Aligned"},
        RegionRefusal{"below_a_small_file", "SST 39SF040", 0x3F000, 0x2000, 0x40000,
                      "Error -- Flash Region Outside ROM File"}),
    [](const ::testing::TestParamInfo<RegionRefusal>& info) { return std::string(info.param.what); });

struct ShortFile {
    const char* what;
    const char* chip;
    uint32_t chip_size;
    uint32_t offset;
    uint32_t length;
    bool reads_before_erasing;  // a partly covered block is read whole before its erase
};

void PrintTo(const ShortFile& c, std::ostream* os) { *os << c.what; }

class ShortFiles : public ::testing::TestWithParam<ShortFile> {};

// The file claims the chip's size but ends 96 KB early: nothing past the bytes
// actually read may reach the chip, and the run ends with 51.
TEST_P(ShortFiles, StopProgrammingAndEndWith51) {
    const ShortFile& c = GetParam();
    EngineBoard board(c.chip);
    const std::vector<uint8_t> before = pattern(c.chip_size, 11);
    board.load_chip(before);
    // The claim names the full chip size, so chip offset o matches file byte o. For the 256 KB
    // cases, file_end is 28000h, and the 10000h-byte region at 20000h has 8000h bytes on each side
    // of it.
    const uint32_t file_end = c.chip_size - 0x18000;
    const std::vector<uint8_t> file = pattern(file_end, 12);
    char claim[32];
    std::snprintf(claim, sizeof claim, "file-size=%X", c.chip_size);
    const harness::RunResult result = board.write_from_file(c.offset, c.length, file, {claim});

    EXPECT_EQ(result.exit_code, 51) << result.out << result.err << board.screen_text();
    EXPECT_TRUE(has(board.screen_text(), "File Reading in Failure")) << board.screen_text();
    EXPECT_FALSE(has(board.screen_text(), "Flashed Successfully"));
    EXPECT_EQ(last_lockout(board.run_record()), "0000h") << board.run_record();
    const std::vector<uint8_t> chip = board.chip();
    if (c.reads_before_erasing) {
        EXPECT_EQ(first_difference(chip, before), "");
        return;
    }
    // Every byte the file did hold, from the region's start up to file_end, must be on the chip.
    for (uint32_t o = c.offset; o < file_end; ++o) ASSERT_EQ(chip[o], file[o]) << "offset " << o;
    // Past the file's end the chip holds what it held or what an erase left, never stale bytes.
    for (uint32_t o = file_end; o < c.offset + c.length; ++o)
        ASSERT_TRUE(chip[o] == before[o] || chip[o] == 0xFF) << "offset " << o;
}

// sst28's region at 60000h straddles its file_end of 68000h. partial_block's 24000h to 2BFFFh
// covers only part of a block, so the shortfall is met before that block is erased.
INSTANTIATE_TEST_SUITE_P(
    Engine, ShortFiles,
    ::testing::Values(ShortFile{"sector_stream", "SST SST39SF020", 0x40000, 0x20000, 0x10000, false},
                      ShortFile{"page_write", "ATMEL AT29C020A", 0x40000, 0x20000, 0x10000, false},
                      ShortFile{"sst28", "SST SST28SF040A", 0x80000, 0x60000, 0x10000, false},
                      ShortFile{"whole_block", "AMD Am29F002NT", 0x40000, 0x20000, 0x10000, false},
                      ShortFile{"partial_block", "AMD Am29F002NT", 0x40000, 0x24000, 0x8000, true}),
    [](const ::testing::TestParamInfo<ShortFile>& info) { return std::string(info.param.what); });

// Feeds `bytes` into a named pipe once a reader opens it, then closes it, so
// the reader meets the end of its file right after them.
void feed_pipe(const std::filesystem::path& pipe, const std::vector<uint8_t>& bytes) {
    // A write-only non-blocking open of a FIFO fails while it has no reader, so the loop retries
    // every 10 ms, up to 3000 times; if no reader comes, nothing is written.
    int fd = -1;
    for (int attempt = 0; attempt < 3000 && fd < 0; ++attempt) {
        fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// The programming pass gets its bytes, the read-back finds the file at its end:
// the run must end with 51, never with "Flashed Successfully".
TEST(CompareShortRead, EndsWith51) {
    EngineBoard board("SST SST39SF020");
    const std::vector<uint8_t> before = pattern(0x40000, 13);
    board.load_chip(before);
    const std::vector<uint8_t> region = pattern(0x2000, 14);
    const std::filesystem::path pipe = board.scratch() / "rom.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The feeder must already be waiting, since its open only succeeds once the run opens the pipe
    // to read; it is joined after the run.
    std::thread feeder(feed_pipe, pipe, region);
    // The claim of 40000h makes the harness expect a full 256 KB file, while the pipe delivers
    // only the 2000h region bytes.
    const harness::RunResult result = board.write_from_path(0x10000, 0x2000, pipe, {"file-size=40000"});
    feeder.join();

    EXPECT_EQ(result.exit_code, 51) << result.out << result.err << board.screen_text();
    EXPECT_TRUE(has(board.screen_text(), "File Reading in Failure")) << board.screen_text();
    EXPECT_FALSE(has(board.screen_text(), "Flashed Successfully"));
    EXPECT_EQ(last_lockout(board.run_record()), "0000h") << board.run_record();
    // after_file_write reads only bytes 10000h to 11FFFh of this image, so the FFh filler never
    // matters, and the programmed bytes must stay on the chip despite the failure.
    std::vector<uint8_t> file(0x40000, 0xFF);
    std::copy(region.begin(), region.end(), file.begin() + 0x10000);
    EXPECT_EQ(first_difference(board.chip(), after_file_write(before, file, 0x10000, 0x2000)), "");
}

}  // namespace
}  // namespace engine_test
