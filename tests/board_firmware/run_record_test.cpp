// What last-run.txt says: bracket violations, lockout changes, power
// failure and the run's statistics.
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace {

using firmware_test::RigBoard;
using Lines = std::vector<std::string>;

// Drives a RigBoard through textual step lists and checks the account it writes to last-run.txt.
// Each test builds a step list, often by splicing the shared chip sequences together with steps(),
// and feeds it to board.lines() or board.run(). It then searches board.last_run() for exact
// phrases, using count() where the number of occurrences matters. The expectations tie FFFC0000h
// to chip offset 00000h and FFFC1000h to 01000h. Each test makes its own RigBoard.
const Lines PROGRAM_OFFSET_0 = {"w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:A0", "w:FFFC0000:00", "wait:100000"};
// Erases the sector that the record reports as chip offset 01000h, 4096 bytes long.
const Lines ERASE_SECTOR_1 = {"w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:80", "w:FFFC5555:AA",
                              "w:FFFC2AAA:55", "w:FFFC1000:30", "wait:100000000"};
// Enters and leaves chip identification with one read in between; the test below expects it to
// count as no bracket violation.
const Lines IDENTIFY = {"w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:90", "r:FFFC0000",
                        "w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:F0"};

// Joins the parts in order into one list, so the shared sequences can be framed by steps specific
// to a test.
Lines steps(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Counts occurrences of `what` in `text`. Each search restarts one character past the previous
// hit, so overlapping matches count: "aa" in "aaa" gives 2.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(BracketViolations, InsideTheBracketNothingIsRecorded) {
    RigBoard board;
    // Both chip operations run with interrupts off and remote lockout 0017h, which are the two
    // conditions a violation line names; the chip-operations line still counts them.
    board.lines(steps({{"int15:2502:17", "cli", "hook:open", "flat"},
                       PROGRAM_OFFSET_0,
                       ERASE_SECTOR_1,
                       {"hook:close", "sti", "int15:2502:0"}}));
    const std::string run = board.last_run();
    // The per-event prefix "bracket violation:" does not match the summary "bracket violations:
    // 0", because the plural puts an 's' before the colon.
    EXPECT_EQ(count(run, "bracket violation:"), 0u) << run;
    EXPECT_NE(run.find("bracket violations: 0"), std::string::npos) << run;
    EXPECT_NE(run.find("chip operations: program 1, sector-erase 1"), std::string::npos) << run;
}

TEST(BracketViolations, ProgramAndEraseOutsideTheBracketAreRecorded) {
    RigBoard board;
    // The write enable alone, interrupts on and no lockout.
    board.lines(steps({{"hook:open", "flat"}, PROGRAM_OFFSET_0, {"cli"}, ERASE_SECTOR_1}));
    const std::string run = board.last_run();
    EXPECT_NE(run.find("bracket violation: program at chip offset 00000h (1 bytes) with interrupts on and remote "
                       "lockout 0000h"),
              std::string::npos)
        << run;
    // The erase follows cli, so its line names only the lockout and drops the interrupt clause.
    EXPECT_NE(run.find("bracket violation: sector-erase at chip offset 01000h (4096 bytes) with remote lockout 0000h"),
              std::string::npos)
        << run;
    EXPECT_NE(run.find("bracket violations: 2"), std::string::npos) << run;
}

TEST(BracketViolations, IdentificationIsNoViolation) {
    RigBoard board;
    board.lines(steps({{"hook:open", "flat"}, IDENTIFY}));
    EXPECT_NE(board.last_run().find("bracket violations: 0"), std::string::npos) << board.last_run();
}

TEST(ModeSwitch, LoadingTheFlatSegmentWithInterruptsOnIsRecorded) {
    RigBoard board;
    // Only the flat load made after sti is recorded. The trailing newline in the searched text
    // ties the match to a whole line.
    board.lines({"cli", "flat", "unflat", "sti", "flat", "unflat"});
    EXPECT_EQ(count(board.last_run(), "protected-mode switch with interrupts on\n"), 1u) << board.last_run();
}

TEST(RemoteLockout, EveryChangeIsRecordedAndTheQueryAnswers) {
    RigBoard board;
    // The first field of each reply is the carry, as the absent-service test shows. Repeating
    // 2502h with 17h leaves the lockout where it was, so the record holds only two changes. 2400h
    // answers with the carry set.
    EXPECT_EQ(board.lines({"int15:2501:FFFF", "int15:2502:17", "int15:2502:17", "int15:2501:0", "int15:2502:0",
                           "int15:2400:0"}),
              (Lines{"0 0001 0000", "0 0002 0017", "0 0002 0017", "0 0001 0017", "0 0002 0000", "1 8600 0000"}));
    const std::string run = board.last_run();
    EXPECT_EQ(count(run, "remote lockout: "), 2u) << run;
    EXPECT_NE(run.find("remote lockout: 0000h -> 0017h\nremote lockout: 0017h -> 0000h"), std::string::npos) << run;
}

TEST(RemoteLockout, AnAbsentServiceSetsTheCarry) {
    RigBoard board(romkit::ImageDesc{}, "SST SST39SF020", {"lockout_service=absent"});
    EXPECT_EQ(board.lines({"int15:2501:0", "int15:2502:17"}), (Lines{"1 8601 0000", "1 8602 0017"}));
    // With the service absent, no call changes the lockout, so the record has no change line.
    EXPECT_EQ(count(board.last_run(), "remote lockout: "), 0u);
}

TEST(PowerFailure, TheProcessEndsWith121AndTheChipAsItStood) {
    RigBoard board(romkit::ImageDesc{}, "SST SST39SF020", {"power_fail_after=5"});
    // Snapshot taken before the run, so byte 1 can be shown untouched afterwards.
    const auto before = board.flash();
    // Two programs of 00h: the first completes, the second loses its data cycle.
    const auto result = board.run(steps({{"cli", "hook:open", "flat"},
                                         PROGRAM_OFFSET_0,
                                         {"w:FFFC5555:AA", "w:FFFC2AAA:55", "w:FFFC5555:A0", "w:FFFC0001:00", "r:0"}}));
    EXPECT_EQ(result.exit_code, 121);
    // No reply line appears, so the run ends before the closing read answers.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("power failure after 5 flash write cycles"), std::string::npos) << result.err;
    const auto after = board.flash();
    EXPECT_EQ(after[0], 0x00);
    // Byte 0 holds the 00h of the completed program, while byte 1, the target of the cut-off
    // program, keeps its old value.
    EXPECT_EQ(after[1], before[1]);
    EXPECT_NE(board.last_run().find("power failure after 5 flash write cycles"), std::string::npos);
}

TEST(Statistics, CyclesOperationsAndVirtualTimeAreCounted) {
    RigBoard board;
    board.lines(steps({{"cli", "hook:open", "flat"}, PROGRAM_OFFSET_0, {"r:FFFC0000", "in:61", "wait:2000000000"}}));
    const std::string run = board.last_run();
    // The open routine makes 3 port cycles and the step list 1 more.
    EXPECT_NE(run.find("bus cycles: 1 reads, 4 writes (4 reached the chip, 0 kept off by the chipset)"),
              std::string::npos)
        << run;
    EXPECT_NE(run.find("port cycles: 4\n"), std::string::npos) << run;
    EXPECT_NE(run.find("chip operations: program 1\n"), std::string::npos) << run;
    // The waits add up to 2,000,000,000 + 100,000 = 2,000,100,000, which the record shows as
    // 2.0001.
    EXPECT_NE(run.find("virtual time: 2.0001"), std::string::npos) << run;
}

}  // namespace
