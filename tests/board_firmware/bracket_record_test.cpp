// The access brackets in last-run.txt: one line per stretch with
// interrupts off, chip writes made with interrupts on, and where the chip
// entered and left identification mode; then the real program's dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "board_fixture.h"

namespace {

using firmware_test::RigBoard;
using firmware_test::split_lines;
using Lines = std::vector<std::string>;

// Identification at base FFFC0000h: AAh, 55h, 90h enter it, one read follows at the base, and AAh,
// 55h, F0h leave it. That is 1 chip read and 6 chip writes, the counts expected at 652.
const Lines IDENTIFY = {"w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:90", "r:FFFC0000",
                        "w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:F0"};

// The lists are joined in the order given.
Lines steps(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The record's lines without the process's header before them and the
// statistics and the ending after them.
Lines bracket_lines(const std::string& record) {
    Lines kept;
    for (const auto& line : split_lines(record)) {
        // The first "bus cycles:" line ends the kept part; "run: " and "command: " header lines
        // are skipped wherever they appear before it.
        if (line.starts_with("bus cycles:")) break;
        if (line.starts_with("run: ") || line.starts_with("command: ")) continue;
        kept.push_back(line);
    }
    return kept;
}

TEST(BracketRecord, IdentificationInsideTheBracket) {
    RigBoard board;
    // cli opens bracket 1 and hook:open sets the write enable within it. The final read, made
    // after sti, is counted as a chip read with interrupts on.
    board.lines(steps({{"cli", "hook:open", "flat"}, IDENTIFY, {"hook:close", "sti", "r:FFFC0000"}}));
    EXPECT_EQ(bracket_lines(board.last_run()),
              (Lines{"identification mode entered in bracket 1 (90h at FFFC5555h)",
                     "identification mode left in bracket 1 (F0h at FFFC5555h)",
                     "bracket 1: 1 chip read, 6 chip writes, write enable set",
                     "brackets: 1; chip cycles with interrupts on: 1 read, 0 writes"}));
}

TEST(BracketRecord, ChipWritesWithInterruptsOnHaveALineEach) {
    RigBoard board;
    // The write enable set but interrupts never turned off; then, closed,
    // a write the chipset keeps from the chip.
    board.lines(steps({{"hook:open", "flat"}, IDENTIFY, {"hook:close", "w:FFFC5555:AA"}}));
    EXPECT_EQ(
        bracket_lines(board.last_run()),
        (Lines{"protected-mode switch with interrupts on", "chip write with interrupts on: AAh at FFFC5555h",
               "chip write with interrupts on: 55h at FFFC2AAAh", "chip write with interrupts on: 90h at FFFC5555h",
               "identification mode entered with interrupts on (90h at FFFC5555h)",
               "chip write with interrupts on: AAh at FFFC5555h", "chip write with interrupts on: 55h at FFFC2AAAh",
               "chip write with interrupts on: F0h at FFFC5555h",
               "identification mode left with interrupts on (F0h at FFFC5555h)",
               "chip write with interrupts on: AAh at FFFC5555h (kept off by the chipset)",
               "brackets: 0; chip cycles with interrupts on: 1 read, 7 writes"}));
}

TEST(BracketRecord, WriteEnableOfEachBracketAndABracketTheRunEndsIn) {
    RigBoard board;
    // Each cli to sti stretch is a bracket. Bracket 2 opens the write enable and ends with it
    // still set, bracket 3 closes it, and bracket 4 has no sti, so it is still open when the run
    // ends.
    board.lines({"cli", "flat", "r:FFFC0000", "sti", "cli", "hook:open", "sti", "cli", "hook:close", "sti", "cli",
                 "r:FFFC0001", "r:FFFC0002"});
    EXPECT_EQ(bracket_lines(board.last_run()),
              (Lines{"bracket 1: 1 chip read, 0 chip writes, write enable never set",
                     "bracket 2: 0 chip reads, 0 chip writes, write enable set and left set",
                     "bracket 3: 0 chip reads, 0 chip writes, write enable set",
                     "bracket 4 (open when the run ended): 2 chip reads, 0 chip writes, write enable never set",
                     "brackets: 4; chip cycles with interrupts on: 0 reads, 0 writes"}));
}

TEST(BracketRecord, BigRunsStaySmall) {
    RigBoard board;
    // Inside bracket 1 the write enable is set and interrupts go back on before 30 writes. Then
    // 102 brackets follow with one read and one write each, making 103 brackets in all.
    Lines many = {"cli", "flat", "hook:open", "sti"};
    for (int i = 0; i < 30; ++i) many.push_back("w:FFFC0000:FF");
    for (int i = 0; i < 102; ++i) {
        for (const char* step : {"cli", "r:FFFC0000", "w:FFFC0000:FF", "sti"}) many.push_back(step);
    }
    board.lines(many);
    const Lines lines = bracket_lines(board.last_run());
    // The expected lines are bracket 1, 20 listed writes (the other 10 only counted), brackets 2
    // to 100, one summary line for brackets 101 to 103, and the totals.
    ASSERT_EQ(lines.size(), 1u + 20u + 99u + 2u);
    EXPECT_EQ(lines[0], "bracket 1: 0 chip reads, 0 chip writes, write enable set and left set");
    EXPECT_EQ(lines[20], "chip write with interrupts on: FFh at FFFC0000h");
    EXPECT_EQ(lines[21], "bracket 2: 1 chip read, 1 chip write, write enable set and left set");
    EXPECT_EQ(lines[119], "bracket 100: 1 chip read, 1 chip write, write enable set and left set");
    EXPECT_EQ(lines[120],
              "brackets 101 to 103, not listed one by one: 3 chip reads, 3 chip writes, write enable set in 3");
    EXPECT_EQ(lines[121], "brackets: 103; chip cycles with interrupts on: 0 reads, 30 writes");
}

// A dump by the real program: every identification command inside one
// bracket, no chip cycle with interrupts on, the lockout never set, no
// violation. One part per probe of the identification order.
TEST(BracketRecord, DumpKeepsEveryChipCycleInsideBrackets) {
    // The identification bracket holds the cycles of every probe up to the
    // one that recognises the part.
    const struct {
        std::string part;
        std::string sample;
        std::string identification;
    } cases[] = {
        {"Intel 82802AB", "board512", "2 chip reads, 3 chip writes"},
        {"SST 29EE020", "board256", "4 chip reads, 12 chip writes"},
        {"SST SST39SF020", "board256", "8 chip reads, 27 chip writes"},
        {"Winbond W49V002", "board256", "10 chip reads, 36 chip writes"},
        {"EON EN29F002T", "board256", "13 chip reads, 51 chip writes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const RigBoard board(harness::read_bytes(harness::build_path("samples/" + c.sample + ".rom")), c.part);
        harness::TempDir out;
        const auto dump = out / "dump.bin";
        // The real program dumps the chip to a file, which must equal the board's flash byte for
        // byte.
        const auto run = harness::run({"pyreload", "/DUMP:" + dump.string()}, {{"PYRELOAD_BOARD", board.path("")}});
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_TRUE(harness::read_bytes(dump) == board.flash());

        const std::string record = board.last_run();
        std::set<unsigned> identification_brackets;
        size_t entered = 0, left = 0;
        unsigned long long reads_in_brackets = 0;
        for (const auto& line : split_lines(record)) {
            EXPECT_FALSE(line.starts_with("remote lockout")) << line;
            EXPECT_FALSE(line.starts_with("bracket violation:")) << line;
            EXPECT_FALSE(line.starts_with("chip write with interrupts on")) << line;
            unsigned number = 0;
            unsigned long long reads = 0;
            // The pattern also matches "chip reads". It does not match "bracket 4 (open ..." (no
            // colon after the number) or "brackets: ..." (the s breaks the literal), so each of
            // those gives fewer than 2 fields and is not added.
            if (std::sscanf(line.c_str(), "bracket %u: %llu chip read", &number, &reads) == 2) {
                reads_in_brackets += reads;
            }
            const bool enters = line.starts_with("identification mode entered ");
            if (!enters && !line.starts_with("identification mode left ")) continue;
            (enters ? entered : left) += 1;
            const size_t at = line.find(" in bracket ");
            ASSERT_NE(at, std::string::npos) << line;
            // " in bracket " is 12 characters, so the bracket number starts at at + 12.
            identification_brackets.insert(static_cast<unsigned>(std::stoul(line.substr(at + 12))));
        }
        EXPECT_GE(entered, 1u) << record;
        EXPECT_EQ(entered, left) << "the chip stays in identification mode\n" << record;
        // Every entry to and exit from identification mode falls in one and the same bracket.
        ASSERT_EQ(identification_brackets.size(), 1u) << record;
        const std::string bracket = "\nbracket " + std::to_string(*identification_brackets.begin()) + ": ";
        const size_t at = record.find(bracket);
        ASSERT_NE(at, std::string::npos) << record;
        // The rest of that bracket's line, up to its newline, must be exactly the expected counts
        // followed by ", write enable set".
        EXPECT_EQ(record.substr(at + bracket.size(), record.find('\n', at + 1) - at - bracket.size()),
                  c.identification + ", write enable set")
            << record;
        EXPECT_NE(record.find("; chip cycles with interrupts on: 0 reads, 0 writes\n"), std::string::npos) << record;
        EXPECT_NE(record.find("\nbracket violations: 0\n"), std::string::npos) << record;
        EXPECT_NE(record.find("\nchip operations: none\n"), std::string::npos) << record;
        // The dump reads every byte inside a bracket.
        EXPECT_GE(reads_in_brackets, board.flash().size()) << record;
    }
}

}  // namespace
