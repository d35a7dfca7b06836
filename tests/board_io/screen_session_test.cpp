// What a run leaves on the screen, on standard output and in the board.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstring>

#include "board/screen.h"
#include "child_process.h"
#include "machine/platform.h"

namespace {

using board_io_test::run_child;
using harness::read_bytes;
using harness::read_text;

// Writes `text` into the buffer that video_memory gives for `segment`, starting at byte (row * 80
// + column) * 2. It does not wrap, and it stops at the terminating NUL.
void put_text(uint16_t segment, int row, int column, uint8_t attribute, const char* text) {
    auto cells = video_memory(segment);
    for (size_t i = 0; text[i]; ++i) {
        size_t at = (size_t(row) * 80 + size_t(column) + i) * 2;
        cells[at] = uint8_t(text[i]);
        cells[at + 1] = attribute;
    }
}

// Calls INT 10h function 0 with AL = 3, which sets video mode 3. The VideoBios test shows that
// this blanks the cells to a space with 0x07.
void set_mode_3() {
    FirmwareRegs regs;
    regs.eax = 0x0003;
    fw_int10(regs);
}

// With stdout a pipe, text written during the run comes first and gets a newline if it ended
// mid-line. The used rows follow. Leading blank row 0 is skipped, blank row 2 between used rows
// becomes an empty line, trailing blanks are trimmed and attributes are dropped.
TEST(PlainScreen, StdoutTextThenTheUsedRowsWithoutTrailingBlanks) {
    auto result = run_child([] {
        stdout_write("no newline at the end");
        put_text(0xB800, 1, 0, 0x07, "Flash Memory: ");
        put_text(0xB800, 1, 14, 0x17, "UNKNOWN");
        put_text(0xB800, 3, 3, 0x47, "Error !!! x   ");
        end_process(30);
    });
    EXPECT_EQ(result.exit_code, 30);
    EXPECT_EQ(result.out, "no newline at the end\nFlash Memory: UNKNOWN\n\n   Error !!! x\n");
}

// After mode 3 every row is blank, so the end adds nothing after "usage". Exit code 76 passes
// through.
TEST(PlainScreen, BlankScreenAddsNothingToStdout) {
    auto result = run_child([] {
        set_mode_3();
        stdout_write("usage\n");
        end_process(76);
    });
    EXPECT_EQ(result.exit_code, 76);
    EXPECT_EQ(result.out, "usage\n");
}

TEST(RunEnd, LeavesTheScreenAndTheRecordInTheBoard) {
    harness::TempDir temp;
    auto dir = temp / "board";
    auto result = run_child(
        [] {
            platform_attach();
            set_mode_3();
            put_text(0xB800, 0, 0, 0x07, "Flash Memory: ");
            put_text(0xB800, 0, 14, 0x17, "UNKNOWN");
            end_process(30);
        },
        {{"PYRELOAD_BOARD", dir.string()}});
    EXPECT_EQ(result.exit_code, 30);
    EXPECT_EQ(result.out, "Flash Memory: UNKNOWN\n");
    auto cells = read_bytes(dir / "last-screen.bin");
    ASSERT_EQ(cells.size(), 4000u);
    EXPECT_EQ(cells[14 * 2], 'U');
    EXPECT_EQ(cells[14 * 2 + 1], 0x17);
    // Cell 100 was never written, so it keeps the 0x07 that mode 3 set.
    EXPECT_EQ(cells[100 * 2 + 1], 0x07);
    // Unlike stdout, this text keeps every row, so it is row 0 followed by 24 empty lines.
    EXPECT_EQ(read_text(dir / "last-screen.txt"), "Flash Memory: UNKNOWN\n" + std::string(24, '\n'));
    std::string record = read_text(dir / "last-run.txt");
    EXPECT_NE(record.find("\nbracket violations: 0\n"), std::string::npos) << record;
    EXPECT_TRUE(record.ends_with("\nexit 30\n")) << record;
}

// The board is made with video=mono. Function 0Fh then reports mode 7, and the shown screen comes
// from B000h, so text written at B800h never appears. Offset 2 * 160 is row 2 column 0.
TEST(RunEnd, MonoBoardShowsTheBufferAtB000) {
    harness::TempDir temp;
    auto dir = temp / "board";
    ASSERT_EQ(harness::run({"vboard", "create", dir.string(), "--set", "video=mono"}).exit_code, 0);
    auto result = run_child(
        [] {
            platform_attach();
            FirmwareRegs regs;
            regs.eax = 0x0F00;
            fw_int10(regs);
            std::printf("mode %u\n", unsigned(regs.eax & 0xFF));
            std::fflush(stdout);
            put_text(0xB000, 2, 0, 0x07, "mono");
            put_text(0xB800, 4, 0, 0x07, "colour");
            end_process(0);
        },
        {{"PYRELOAD_BOARD", dir.string()}});
    EXPECT_EQ(result.out, "mode 7\nmono\n");
    EXPECT_EQ(read_bytes(dir / "last-screen.bin")[2 * 160], 'm');
}

// Worked trace: function 0Fh returns the mode in AL and the column count in AH. After mode 3 the
// shape reads 0607. screen_gotoxy(5, 3) puts the cursor at row 2 column 4, read back as DX 0204,
// so it takes column then row, counting from 1.
TEST(VideoBios, ModeCursorShapeAndPosition) {
    auto result = run_child([] {
        put_text(0xB800, 5, 5, 0x4F, "old");
        set_mode_3();
        FirmwareRegs regs;
        regs.eax = 0x0F00;
        fw_int10(regs);
        std::printf("mode %02X columns %u\n", unsigned(regs.eax & 0xFF), unsigned(regs.eax >> 8 & 0xFF));
        // The registers are cleared so values left by the call above cannot feed function 3.
        regs = {};
        regs.eax = 0x0300;
        fw_int10(regs);
        std::printf("shape %04X\n", unsigned(regs.ecx & 0xFFFF));
        regs.eax = 0x0100;
        regs.ecx = 0x2607;  // hidden
        fw_int10(regs);
        screen_gotoxy(5, 3);
        screen_gotoxy(81, 3);  // off the screen: ignored
        regs = {};
        regs.eax = 0x0300;
        fw_int10(regs);
        std::printf("shape %04X at %04X\n", unsigned(regs.ecx & 0xFFFF), unsigned(regs.edx & 0xFFFF));
        auto cells = video_memory(0xB800);
        std::printf("cleared %d\n", cells[(5 * 80 + 5) * 2] == ' ' && cells[(5 * 80 + 5) * 2 + 1] == 0x07);
    });
    EXPECT_EQ(result.out, "mode 03 columns 80\nshape 0607\nshape 2607 at 0204\ncleared 1\n");
}

// A segment with no video buffer ends the child with 120 and names the segment in hex.
TEST(VideoMemory, UnknownSegmentIsABoardFault) {
    auto result = run_child([] { video_memory(0xA000); });
    EXPECT_EQ(result.exit_code, 120);
    EXPECT_EQ(result.err, "board fault: no video memory at segment A000h\n");
}

// This runs in the test process itself and works on the board's shown cells directly. 85
// characters fill row 0 and wrap 5 onto row 1, so the cursor ends at (1, 5). After "\r", 'a' and
// 'b' take columns 0 and 1, the tab blanks up to column 8 and 'c' lands there.
TEST(Teletype, WrapsAtTheRightEdgeAndScrollsAtTheBottom) {
    board::clear_shown_cells();
    std::string long_line(85, 'x');
    board::teletype(long_line);
    auto& cursor = board::hardware_cursor();
    EXPECT_EQ(cursor.row, 1);
    EXPECT_EQ(cursor.column, 5);
    board::teletype("\rab\tc\n");
    auto& cells = board::shown_cells();
    EXPECT_EQ(cells[(80 + 0) * 2], 'a');
    EXPECT_EQ(cells[(80 + 8) * 2], 'c');
    EXPECT_EQ(cells[(80 + 3) * 2], ' ');  // a tab writes blanks, as DOS expands it
    EXPECT_EQ(cells[79 * 2], 'x');
    EXPECT_EQ(cursor.row, 2);
    EXPECT_EQ(cursor.column, 0);
    // 22 lines starting at row 2 fill rows 2 to 23 and leave the cursor on row 24 without
    // scrolling.
    for (int i = 0; i < 22; ++i) board::teletype("line\n");
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cells[0], 'x');  // the first row is still there
    // "last" goes on row 24, and its newline at the bottom scrolls up. Old row 1, starting with
    // 'a', becomes row 0, "last" moves to row 23 and row 24 is blank.
    board::teletype("last\n");
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cells[0], 'a');  // scrolled up by one row
    EXPECT_EQ(cells[24 * 160], ' ');
    EXPECT_EQ(cells[23 * 160], 'l');
}

}  // namespace

namespace {

TEST(TerminalInterrupt, WaitsWhileInterruptsAreOff) {
    harness::TempDir temp;
    auto result = run_child(
        [] {
            platform_attach();
            cpu_interrupts_off();
            // With interrupts off, SIGINT is held, so the next write still runs.
            std::raise(SIGINT);
            stdout_write("held\n");
            cpu_interrupts_on();
            // The held signal must end the run once interrupts are back, long before these 2
            // seconds of sleep run out.
            for (int i = 0; i < 200; ++i) usleep(10000);
            stdout_write("never\n");
            end_process(0);
        },
        {{"PYRELOAD_BOARD", (temp / "b").string()}});
    // The exit status is 128 plus the signal number.
    EXPECT_EQ(result.exit_code, 128 + SIGINT);
    EXPECT_TRUE(result.out.starts_with("held\n")) << result.out;
    EXPECT_EQ(result.out.find("never"), std::string::npos) << result.out;
}

// Between two brackets of an update interrupts are on only for a moment;
// a held Ctrl-C must still end the run there, not be lost.
TEST(TerminalInterrupt, EndsTheRunTheMomentInterruptsAreOnAgain) {
    harness::TempDir temp;
    auto result = run_child(
        [] {
            platform_attach();
            cpu_interrupts_off();
            std::raise(SIGINT);
            stdout_write("held\n");
            cpu_interrupts_on();
            // The held signal is taken at cpu_interrupts_on just above, so this write never
            // happens.
            stdout_write("next bracket\n");
            cpu_interrupts_off();
            cpu_interrupts_on();
            end_process(0);
        },
        {{"PYRELOAD_BOARD", (temp / "b").string()}});
    EXPECT_EQ(result.exit_code, 128 + SIGINT);
    EXPECT_TRUE(result.out.starts_with("held\n")) << result.out;
    EXPECT_EQ(result.out.find("next bracket"), std::string::npos) << result.out;
    // The board tells how the run ended: its chip may be half written.
    EXPECT_TRUE(read_text(temp / "b/last-run.txt").ends_with("\nended by the terminal interrupt\n"));
}

}  // namespace

namespace {

// Pairs a signal with the line that last-run.txt must end with.
struct EndingCase {
    int signal_number;
    const char* ending;
};
constexpr EndingCase ENDINGS[] = {
    {SIGINT, "ended by the terminal interrupt"}, {SIGTERM, "ended by SIGTERM"}, {SIGHUP, "ended by SIGHUP"}};

// With interrupts on, the signal waits for the program's next call to the
// machine, where the run is closed with its record.
TEST(EndingSignal, OutsideABracketEndsTheRunAtTheNextCallToTheMachine) {
    for (const EndingCase& c : ENDINGS) {
        // Each signal gets its own board directory, so records from different runs cannot mix.
        harness::TempDir temp;
        const int signal_number = c.signal_number;
        auto result = run_child(
            [signal_number] {
                platform_attach();
                // With interrupts on, the signal is held until stdout_write, the next call into
                // the machine. That call closes the run before writing, so out stays empty.
                std::raise(signal_number);
                stdout_write("never\n");
                end_process(0);
            },
            {{"PYRELOAD_BOARD", (temp / "b").string()}});
        EXPECT_EQ(result.exit_code, 128 + c.signal_number) << c.ending;
        EXPECT_EQ(result.out, "") << c.ending;
        EXPECT_TRUE(read_text(temp / "b/last-run.txt").ends_with(std::string("\n") + c.ending + "\n")) << c.ending;
    }
}

TEST(EndingSignal, EndsAKeyWait) {
    for (const EndingCase& c : ENDINGS) {
        harness::TempDir temp;
        const int signal_number = c.signal_number;
        auto result = run_child(
            [signal_number] {
                alarm(60);  // a wait the signal does not end fails the test instead of hanging it
                platform_attach();
                int keys[2];
                if (pipe(keys) != 0 || dup2(keys[0], 0) < 0) _exit(3);  // no key ever comes, no end of input
                // The forked process waits 200 ms so the parent is already inside key_read, then
                // signals the parent. The read must end with the run's record.
                if (fork() == 0) {
                    usleep(200'000);
                    kill(getppid(), signal_number);
                    _exit(0);
                }
                stdout_write("waiting\n");
                key_read();
                stdout_write("never\n");
                end_process(0);
            },
            {{"PYRELOAD_BOARD", (temp / "b").string()}});
        EXPECT_EQ(result.exit_code, 128 + c.signal_number) << c.ending;
        EXPECT_EQ(result.out, "waiting\n") << c.ending;
        EXPECT_TRUE(read_text(temp / "b/last-run.txt").ends_with(std::string("\n") + c.ending + "\n")) << c.ending;
    }
}

// A program that does not reach the machine again is not waited for: a
// second signal ends it at once, and the record tells it never finished.
TEST(EndingSignal, ASecondOneBeforeTheFirstIsTakenEndsTheProcessAtOnce) {
    // Two SIGTERMs arrive before any call into the machine. The second one ends the process at
    // once with 128 + SIGTERM, so the record never gets past "running" and "never" is not printed.
    harness::TempDir temp;
    auto result = run_child(
        [] {
            platform_attach();
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::fputs("never\n", stdout);
            std::_Exit(0);
        },
        {{"PYRELOAD_BOARD", (temp / "b").string()}});
    EXPECT_EQ(result.exit_code, 128 + SIGTERM);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(read_text(temp / "b/last-run.txt").ends_with("\nrunning\n"));
}

}  // namespace
