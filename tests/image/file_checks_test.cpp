// The ROM file's own checks on a real board: the checksum line, the model
// check of "/PN" and the compressed main-BIOS checksum of /CHECK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "descriptions.h"
#include "image_kit.h"

namespace image_test {
namespace {

constexpr const char* CHIP = "SST SST39SF020";
constexpr uint8_t ATTR_VALUE = 0x17;
constexpr uint8_t ATTR_ERROR = 0x47;
constexpr uint8_t ATTR_BRIGHT = 0x0F;

// A board carrying the VB-440LX 1.00 BIOS, and checks that a refused file left its chip alone.
class FileChecks : public ::testing::Test {
protected:
    Board board{CHIP, rom(split256("1.00"))};
    std::vector<uint8_t> before = board.chip();

    void expect_chip_untouched() const {
        EXPECT_EQ(board.chip(), before);
        EXPECT_EQ(board.chip_operations(), 0u);
    }
};

struct SumCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* sum;
    int exit_code;  // what the later checks of such a file end with
};

std::vector<uint8_t> with_leading(size_t size, size_t count, uint8_t value) {
    std::vector<uint8_t> bytes(size, 0);
    std::fill_n(bytes.begin(), count, value);
    return bytes;
}

TEST_F(FileChecks, ChecksumLineShowsTheSixteenBitByteSum) {
    std::vector<uint8_t> abc(131072, 0);
    abc[0] = 0x41, abc[1] = 0x42, abc[2] = 0x43;
    const std::vector<SumCase> cases = {
        {"empty", {}, "0000", 51},
        {"257 bytes FFh", with_leading(131072, 257, 0xFF), "FFFF", 75},
        {"258 bytes FFh", with_leading(131072, 258, 0xFF), "00FE", 75},
        {"all FFh", std::vector<uint8_t>(262144, 0xFF), "0000", 75},
        {"ABC", abc, "00C6", 75},
    };
    for (const SumCase& c : cases) {
        harness::TempDir dir;
        const std::string name = (dir / "Mixed.Case.ROM").string();
        harness::write_bytes(name, c.bytes);
        const harness::RunResult run = board.pyreload({"/AUTO:" + name});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
        const std::vector<std::string> rows = board.rows();
        const std::string line = "Checksum of " + name + ": " + c.sum;
        EXPECT_TRUE(rows_from(rows, 1, wrapped(line, 0))) << c.name << "\n" << board.screen();
        EXPECT_EQ(board.attribute(1, static_cast<int>(line.size()) - 4), ATTR_VALUE) << c.name;
        EXPECT_EQ(board.attribute(1, 0), 0x07) << c.name;
        expect_chip_untouched();
    }
}

TEST_F(FileChecks, EmptyFileFailsTheTailRead) {
    harness::TempDir dir;
    harness::write_bytes(dir / "empty.rom", {});
    const harness::RunResult run = board.pyreload({"/AUTO:" + (dir / "empty.rom").string(), "/PN", "/CHECK"});
    // An empty file holds no module: the model check turns it away before the tail is read.
    EXPECT_EQ(run.exit_code, 56);
    const harness::RunResult plain = board.pyreload({"/AUTO:" + (dir / "empty.rom").string()});
    EXPECT_EQ(plain.exit_code, 51);
    // The chip's boot block is read before the file's tail turns out short.
    const std::string record = harness::read_text(board.dir() / "last-run.txt");
    EXPECT_NE(record.find(": 16384 chip reads, 0 chip writes"), std::string::npos) << record;
    const std::vector<std::string> rows = board.rows();
    EXPECT_EQ(rows.at(2), "   Error !!! File Reading in Failure.");
    EXPECT_EQ(board.attribute(2, 3), ATTR_ERROR);
    expect_chip_untouched();
}

TEST_F(FileChecks, AFileWithoutAreaMapIsRefusedWithTwoLines) {
    harness::TempDir dir;
    harness::write_bytes(dir / "ff.rom", std::vector<uint8_t>(262144, 0xFF));
    const harness::RunResult run = board.pyreload({"/AUTO:" + (dir / "ff.rom").string()});
    EXPECT_EQ(run.exit_code, 75);
    const std::vector<std::string> rows = board.rows();
    const int first = find_row(rows, "The Flash Area Map is unknown.");
    EXPECT_TRUE(rows_from(rows, first,
                          {"   The Flash Area Map is unknown.", "   Either not VORN's BIOS or incorrect BIOS kernal."}))
        << board.screen();
    expect_chip_untouched();
}

struct ModelCase {
    const char* name;
    std::string running;  // description of the board's BIOS
    std::string file;
    int exit_code;
    const char* message;  // written to standard output, or ""
};

const char* const NOT_OURS = "The file is not VORN's BIOS.";
const char* const OTHER_MODEL = "The BIOS Model doesn't match with the one currently used.";

std::string model(const std::string& name, const std::string& extra = "") {
    return "size = 256K\nmodel = " + name + "\n" + extra;
}

TEST(ModelCheck, ComparesTheRunningModelWithTheFilesDecodedOne) {
    const std::vector<ModelCase> cases = {
        {"same board, newer BIOS", split256("1.00"), split256("1.01"), 0, ""},
        {"another board", split256("1.00"), "size = 256K\nmodel = VB-460BX\nversion = 2.03\n", 56, OTHER_MODEL},
        // The file's start then holds a small module that cannot carry the model string.
        {"no main module", split256("1.00"), split256("1.01", "main_module = no\n"), 56, NOT_OURS},
        {"first 16 characters agree", model("VB-440LX-ABCDEFGHIJK"), model("VB-440LX-ABCDEFGXXXX", "version = 2\n"), 0,
         ""},
        {"17th character differs", model("VB-440LX-ABCDEF"), model("VB-440LX-ABCDEFG", "version = 2\n"), 56,
         OTHER_MODEL},
        {"letter case differs", model("ABC-1"), model("abc-1", "version = 2\n"), 56, OTHER_MODEL},
        {"both empty", model(""), model("", "version = 2\n"), 0, ""},
        // Off its 8 KB boundary the module is not found; the file's start holds no module.
        {"header 4 KB into a block", split256("1.00"), split256("1.01", "main_offset = 1000h\n"), 56, NOT_OURS},
        // Its packed data reach beyond the 128 KB the check reads for it.
        {"incompressible main BIOS", split256("1.00"), split256("1.01", "main_filler = random\n"), 56, NOT_OURS},
        // Not marked as the main module, but it stands at the file's start, where the check falls back to.
        {"main module with another stamp", split256("1.00"), split256("1.01", "main_stamp = 40000000h\n"), 0, ""},
    };
    for (const ModelCase& c : cases) {
        Board board(CHIP, rom(c.running));
        const std::vector<uint8_t> before = board.chip();
        const harness::RunResult run = board.pyreload({"/AUTO:" + rom(c.file).string(), "/PN"});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << run.out;
        if (c.exit_code != 0) {
            EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << "\n" << run.out;
            EXPECT_EQ(board.chip(), before) << c.name;
        }
    }
}

// A module marked as the main one decodes, but its output ends where the
// model string would begin: it is no system BIOS, whatever the zeros behind it read as.
TEST(ModelCheck, AMainModuleTooShortToHoldTheModelIsNotOurs) {
    harness::TempDir dir;
    harness::write_bytes(dir / "short.bin", std::vector<uint8_t>(0x1ECE0, 0x90));
    const harness::RunResult packed = harness::run(
        {"romkit", "pack", (dir / "short.bin").string(), "-o", (dir / "short.lzh").string(), "--stamp", "50000000"});
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    const std::vector<uint8_t> module = harness::read_bytes(dir / "short.lzh");
    std::vector<uint8_t> file(262144, 0xFF);
    std::copy(module.begin(), module.end(), file.begin());
    for (const char* running : {"VB-440LX", ""}) {
        SCOPED_TRACE(running);
        Board board(CHIP, rom(model(running)));
        const std::vector<uint8_t> before = board.chip();
        const harness::RunResult run = board.pyreload({"/AUTO:" + rom_of(file).string(), "/PN"});
        EXPECT_EQ(run.exit_code, 56) << run.out;
        EXPECT_NE(run.out.find(NOT_OURS), std::string::npos) << run.out;
        EXPECT_EQ(board.chip(), before);
    }
}

TEST(ModelCheck, WithoutPnAnotherBoardsImageIsWritten) {
    Board board(CHIP, rom(split256("1.00")));
    const std::filesystem::path other = rom("size = 256K\nmodel = VB-460BX\nversion = 2.03\n");
    const harness::RunResult run = board.pyreload({"/AUTO:" + other.string()});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(run.out.find(OTHER_MODEL), std::string::npos);
    const std::vector<uint8_t> chip = board.chip();
    const std::vector<uint8_t> file = harness::read_bytes(other);
    EXPECT_TRUE(std::equal(chip.begin(), chip.begin() + 0x3A000, file.begin())) << "the main range is the file's";
}

// Puts a main-module header with header length h and packed size s at m, in
// an image whose real main module carries another stamp.
std::vector<uint8_t> planted_module(uint32_t m, uint8_t h, uint32_t s) {
    std::vector<uint8_t> bytes = rom_bytes(split256("1.01", "main_stamp = 40000000h\n"));
    bytes.at(m) = h;
    std::memcpy(&bytes.at(m + 2), "-lh5-", 5);
    for (int i = 0; i < 4; ++i) bytes.at(m + 7 + i) = static_cast<uint8_t>(s >> (8 * i));
    const uint8_t stamp[4] = {0x00, 0x00, 0x00, 0x50};
    std::memcpy(&bytes.at(m + 15), stamp, 4);
    return bytes;
}

uint8_t sum_of(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes.at(from + i));
    return sum;
}

TEST_F(FileChecks, CompressedChecksumMatches) {
    const std::string name = rom(split256("1.01")).string();
    const harness::RunResult run = board.pyreload({"/AUTO:" + name, "/CHECK"});
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> rows = board.rows();
    const int row = find_row(rows, "Compressed MainBIOS Checksum of ");
    ASSERT_GE(row, 0) << board.screen();
    const std::string line = rows[static_cast<size_t>(row)];
    EXPECT_TRUE(rows_from(rows, row,
                          wrapped("Compressed MainBIOS Checksum of " + name + ": " + line.substr(line.size() - 2), 0)));
    EXPECT_EQ(board.attribute(row + static_cast<int>(wrapped(line, 0).size()) - 1, static_cast<int>(line.size()) - 2),
              ATTR_VALUE);
    EXPECT_NE(board.chip(), before);
}

TEST_F(FileChecks, WrongCompressedChecksumEnds255WithTheStoredByteInRed) {
    const std::filesystem::path file = rom(split256("1.01", "main_checksum = wrong\n"));
    const harness::RunResult run = board.pyreload({"/AUTO:" + file.string(), "/CHECK"});
    EXPECT_EQ(run.exit_code, 255);
    const std::vector<std::string> rows = board.rows();
    const int row = find_row(rows, "Compressed MainBIOS Checksum of ");
    ASSERT_GE(row, 0) << board.screen();
    // romkit reads the stored byte on its own; the line shows that byte, not the sum.
    const std::string info = harness::run({"romkit", "info", file.string()}).out;
    const size_t stored = info.find("compressed checksum: stored ");
    ASSERT_NE(stored, std::string::npos) << info;
    const std::string byte = info.substr(stored + 28, 2);
    const std::vector<std::string> line = wrapped("Compressed MainBIOS Checksum of " + file.string() + ": " + byte, 0);
    EXPECT_TRUE(rows_from(rows, row, line)) << board.screen();
    const int last = row + static_cast<int>(line.size()) - 1;
    const int digits = static_cast<int>(line.back().size()) - 2;
    EXPECT_EQ(board.attribute(last, digits), ATTR_ERROR);
    EXPECT_EQ(rows.at(static_cast<size_t>(last) + 1), "   Error !!! CheckSum of Main BIOS is wrong");
    EXPECT_EQ(board.attribute(last + 1, 3), ATTR_BRIGHT);
    expect_chip_untouched();
}

struct ChecksumCase {
    const char* name;
    std::vector<uint8_t> file;
    int exit_code;
    const char* message;  // the row after the checksum line, or ""
};

TEST_F(FileChecks, CompressedChecksumRangeAndReadFailures) {
    // Header length 20h at 8000h; a range of 131,071 bytes is summed, one more is too large.
    std::vector<uint8_t> widest = planted_module(0x8000, 0x20, 131071 - 3 - 0x20);
    widest.at(0x8000 + 131071) = sum_of(widest, 0x8000, 131071);
    const std::vector<ChecksumCase> cases = {
        {"range of 131,071 bytes", widest, 0, ""},
        {"range of 131,072 bytes", planted_module(0x8000, 0x20, 131072 - 3 - 0x20), 71, ""},
        {"stored byte beyond the file", planted_module(0x3E000, 0x20, 8192 - 3 - 0x20), 51,
         "Error !!! File Reading in Failure"},
        {"no main module", rom_bytes(split256("1.01", "main_module = no\n")), 51, "Error !!! File Reading in Failure"},
        {"incompressible main BIOS", rom_bytes(split256("1.01", "main_filler = random\n")), 71, ""},
        {"main module behind another module", rom_bytes(split256("1.01", "main_offset = 2000h\nmodules_offset = 0\n")),
         0, ""},
    };
    for (const ChecksumCase& c : cases) {
        const harness::RunResult run = board.pyreload({"/AUTO:" + rom_of(c.file).string(), "/CHECK"});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << board.screen();
        const std::vector<std::string> rows = board.rows();
        const bool shown = find_row(rows, "Compressed MainBIOS Checksum of ") >= 0;
        EXPECT_EQ(shown, c.exit_code == 0) << c.name << "\n" << board.screen();
        if (*c.message != '\0') {
            EXPECT_GE(find_row(rows, c.message), 0) << c.name << "\n" << board.screen();
        } else {
            EXPECT_LT(find_row(rows, "Error !!!"), 0) << c.name << "\n" << board.screen();
        }
        if (c.exit_code != 0) {
            EXPECT_EQ(board.chip(), before) << c.name;
        } else {
            before = board.chip();
        }
    }
}

}  // namespace
}  // namespace image_test
