// Identification and the dump on virtual boards carrying each part.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "machine/board_run.h"

namespace {

struct Part {
    std::string name;   // as vboard knows it
    std::string shown;  // as the chip line names it
    // The size is in bytes, taken as the listed KB times 1024.
    uint32_t size;
};

// What the program calls each part of the board's list.
const std::map<std::string, std::string> UNNAMED = {
    {"89:94", "UNKNOWN"}, {"C2:1A", "UNKNOWN"}, {"C2:2A", "UNKNOWN"}, {"BF:07", "UNKNOWN"},
    {"DA:C1", "UNKNOWN"}, {"1F:D5", "UNKNOWN"}, {"BF:B5", "UNKNOWN"},
};

// Runs "vboard parts", drops the first line as a heading, and parses only the lines that contain "
// KB".
std::vector<Part> board_parts() {
    const auto listed = harness::run({"vboard", "parts"});
    EXPECT_EQ(listed.exit_code, 0);
    std::vector<Part> parts;
    std::istringstream in(listed.out);
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
        // name, then "MF DV", "TYh", "SIZE KB"
        const size_t kb = line.rfind(" KB");
        if (kb == std::string::npos) continue;
        // The size is the word before " KB". For "... 256 KB", the last space before kb starts
        // "256", which gives 262144 bytes.
        const size_t size_start = line.find_last_of(' ', kb - 1) + 1;
        const uint32_t size = static_cast<uint32_t>(std::stoul(line.substr(size_start, kb - size_start))) * 1024;
        // The name ends at the first double space, so names with single spaces such as "SST
        // SST39SF020" stay whole.
        const size_t id = line.find("  ");
        const std::string name = line.substr(0, id);
        // Parts listed in UNNAMED show as UNKNOWN on the chip line; every other part shows its own
        // name.
        const auto unnamed = UNNAMED.find(name);
        parts.push_back({name, unnamed != UNNAMED.end() ? unnamed->second : name, size});
    }
    return parts;
}

TEST(PartsOnBoard, EveryPartIsNamedAndDumpedWhole) {
    const auto parts = board_parts();
    // A change in the board's part list fails here, before any per-part check runs.
    ASSERT_EQ(parts.size(), 37u);
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        harness::TempDir dir;
        const auto board = board_run::create_board(dir, {"--chip", part.name});
        const auto dump = dir / "dump.bin";
        const auto run = board_run::pyreload(board, {"/DUMP:" + dump.string()});
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_EQ(board_run::row(board, 0), "Flash Memory: " + part.shown);
        EXPECT_EQ(board_run::row(board, 2), "   BIOS Saved Successfully");
        const auto bytes = harness::read_bytes(dump);
        EXPECT_EQ(bytes.size(), part.size);
        // The dump must match the board's flash file byte for byte.
        EXPECT_TRUE(bytes == harness::read_bytes(board / "flash.bin")) << "dump differs from flash.bin";
        const std::string record = board_run::record(board);
        // The record must show no lockout, no bracket violations and no chip operations.
        EXPECT_EQ(record.find("remote lockout"), std::string::npos) << record;
        EXPECT_NE(record.find("bracket violations: 0"), std::string::npos) << record;
        EXPECT_NE(record.find("chip operations: none"), std::string::npos) << record;
    }
}

TEST(PartsOnBoard, ChipLineAttributes) {
    harness::TempDir dir;
    for (const auto& [part, attribute] :
         std::vector<std::pair<std::string, uint8_t>>{{"SST SST39SF020", 0x17}, {"89:94", 0x47}}) {
        SCOPED_TRACE(part);
        // Each attribute gets its own board directory, so both boards fit in one TempDir.
        const auto board = board_run::create_board(dir, {"--chip", part}, "board-" + std::to_string(attribute));
        board_run::pyreload(board, {"/DUMP:" + (dir / "dump.bin").string()});
        const auto cells = harness::read_bytes(board / "last-screen.bin");
        ASSERT_EQ(cells.size(), 4000u);
        // Cells alternate character and attribute, so cells[2*col+1] is the attribute of column
        // col. Column 14 is the first character of the chip name.
        EXPECT_EQ(cells[1], 0x07);           // "F"
        EXPECT_EQ(cells[13 * 2 + 1], 0x07);  // the blank behind the colon
        EXPECT_EQ(cells[14 * 2 + 1], attribute);
    }
}

// A board that booted with a chip which then stops answering.
std::filesystem::path board_without_chip(const harness::TempDir& dir) {
    // The board is created with a chip, and then its board.ini line is rewritten to "chip = none".
    const auto board = board_run::create_board(dir, {"--chip", "SST SST39SF020"});
    std::string ini = harness::read_text(board / "board.ini");
    const size_t at = ini.find("chip = SST SST39SF020");
    EXPECT_NE(at, std::string::npos) << ini;
    ini.replace(at, std::string("chip = SST SST39SF020").size(), "chip = none");
    harness::write_text(board / "board.ini", ini);
    return board;
}

TEST(PartsOnBoard, NoChipShowsUnknownAndEndsWith30) {
    harness::TempDir dir;
    const auto board = board_without_chip(dir);
    const auto dump = dir / "dump.bin";
    const auto run = board_run::pyreload(board, {"/DUMP:" + dump.string()});
    // Exit code 30 comes with only the chip line on screen and no dump file.
    EXPECT_EQ(run.exit_code, 30) << run.err;
    EXPECT_EQ(board_run::row(board, 0), "Flash Memory: UNKNOWN");
    const auto rows = board_run::screen(board);
    for (size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << "row " << r;
    EXPECT_FALSE(std::filesystem::exists(dump));
}

TEST(PartsOnBoard, UnnamedPartGoesOnUntilTheFirstWriteIsRefused) {
    harness::TempDir dir;
    // A 128 KB image is built and loaded onto part 89:94, which the program shows as UNKNOWN.
    const auto rom = board_run::build_rom(dir, "image", "size = 128K\n");
    const auto board = board_run::create_board(dir, {"--chip", "89:94", "--image", rom.string()});
    const auto flash_before = harness::read_bytes(board / "flash.bin");
    const auto run = board_run::pyreload(board, {"/AUTO:" + rom.string()});
    EXPECT_EQ(run.exit_code, 30) << run.err;
    EXPECT_EQ(board_run::row(board, 0), "Flash Memory: UNKNOWN");
    // rfind with position 0 returns 0 only when row 1 starts with "Checksum of ".
    EXPECT_EQ(board_run::row(board, 1).rfind("Checksum of ", 0), 0u) << "the ROM file checks ran";
    EXPECT_EQ(board_run::row(board, 22), "   Error -- Flash Type Unknown");
    // The refused write must leave the flash exactly as it was.
    EXPECT_EQ(harness::read_bytes(board / "flash.bin"), flash_before);
}

TEST(DumpOnBoard, FileThatCannotBeCreated) {
    harness::TempDir dir;
    const auto board = board_run::create_board(dir, {"--chip", "SST 39SF040"});
    const auto run = board_run::pyreload(board, {"/DUMP:" + (dir / "no-such-dir" / "dump.bin").string()});
    // Exit code 54 means the dump file could not be created.
    EXPECT_EQ(run.exit_code, 54) << run.err;
    EXPECT_EQ(board_run::row(board, 0), "Flash Memory: SST 39SF040");
    EXPECT_EQ(board_run::row(board, 2), "   Error -- File Create Failure");
    const auto cells = harness::read_bytes(board / "last-screen.bin");
    ASSERT_EQ(cells.size(), 4000u);
    // The index (2*80+3)*2+1 = 327 is the attribute of row 2, column 3, where the error text
    // starts.
    EXPECT_EQ(cells[(2 * 80 + 3) * 2 + 1], 0x47);
}

// The board keeps its chip and CMOS in files of its own directory; a dump
// aimed at one of them must not wipe the chip it is reading.
TEST(DumpOnBoard, TheBoardsOwnFilesAreNotOverwritten) {
    for (const char* own : {"flash.bin", "cmos.bin"}) {
        SCOPED_TRACE(own);
        harness::TempDir dir;
        const auto board = board_run::create_board(dir, {"--chip", "SST SST39SF020"});
        const auto before = harness::read_bytes(board / own);
        const auto run = board_run::pyreload(board, {"/DUMP:" + (board / own).string()});
        EXPECT_EQ(run.exit_code, 54) << run.err;
        EXPECT_EQ(board_run::row(board, 2), "   Error -- File Create Failure");
        EXPECT_TRUE(harness::read_bytes(board / own) == before) << own << " changed";
        // The board must still load in "vboard show" after the refused dump.
        EXPECT_EQ(harness::run({"vboard", "show", board.string()}).exit_code, 0);
    }
}

TEST(DumpOnBoard, FullDiskReportsEveryPieceThenSavedInFailure) {
    harness::TempDir dir;
    const auto board = board_run::create_board(dir, {"--chip", "SST SST39SF020"});
    // Eight pieces of a 256 KB chip: eight ESC waits. Only ESC ends a wait.
    const auto run = board_run::pyreload(board, {"/DUMP:/dev/full"},
                                         "x\x1b"
                                         "a\x1b\x1b\x1b\x1b\x1b\x1b\x1b");
    // /dev/full fails every write, so the run ends with code 55.
    EXPECT_EQ(run.exit_code, 55) << run.err;
    EXPECT_EQ(board_run::row(board, 22), "   Error -- File Write Failure");
    // The ESC prompt and the failure message share row 24 with no gap between them.
    EXPECT_EQ(board_run::row(board, 24), "   Press ESC To ContinueBIOS Saved in Failure");
}

}  // namespace
