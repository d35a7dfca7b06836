// Keys from a pipe, keys from a terminal.
#include <gtest/gtest.h>

#include <cstdio>

#include "board/keyboard.h"
#include "child_process.h"
#include "machine/platform.h"

namespace {

using board_io_test::run_child;
using board_io_test::run_child_on_terminal;

// Builds a child body that prints `count` key codes, each followed by a space, then flushes stdout
// so the capture holds them before end_process(0) ends the child.
auto read_keys(int count) {
    return [count] {
        for (int i = 0; i < count; ++i) std::printf("%d ", key_read());
        std::fflush(stdout);
        end_process(0);
    };
}

TEST(PipedKeys, BytesAreKeysAndTheEndIsEscape) {
    // The input has an embedded NUL, so its length of 7 is given explicitly. Each byte from a pipe
    // comes back as its own code, and the escape sequence stays split: ESC, '[', 'A' read as 27 91
    // 65.
    auto result = run_child(read_keys(7), {}, std::string("y\r\0H\x1b[A", 7));
    EXPECT_EQ(result.out, "121 13 0 72 27 91 65 ");
    // Only one byte is sent. Each of the three reads after its end returns 27.
    auto ended = run_child(read_keys(4), {}, "n");
    EXPECT_EQ(ended.out, "110 27 27 27 ");
}

TEST(TerminalKeys, EscapeSequencesBecomeExtendedKeysWithoutEcho) {
    // On a terminal, each recognised sequence reads as two keys, 0 then its code. 0x7f comes back
    // as 8. The "[99~" sequence yields nothing, so thirteen reads end at 'q' and the lone ESC.
    auto run = run_child_on_terminal(read_keys(13), "\x1b[Ax\x1b[15~\x1bOP\x1b[1;5D\x7f\r\x1b[99~q\x1b", false);
    EXPECT_EQ(run.result.out, "0 72 120 0 63 0 59 0 75 8 13 113 27 ");
    EXPECT_EQ(run.terminal_output, "");  // nothing echoed
    EXPECT_TRUE(run.echo_restored);
}

// A code of 0 marks a sequence that extended_key_code leaves unmapped. Examples are "[9~" and an
// 'O' sequence with a parameter. A second parameter after ';' leaves the code of "3" unchanged.
TEST(TerminalKeys, SequenceTable) {
    struct Case {
        char introducer;
        const char* parameters;
        char final_byte;
        int code;
    } cases[] = {
        {'[', "", 'B', 80},    {'[', "", 'C', 77},    {'O', "", 'H', 71},  {'[', "", 'F', 79}, {'[', "2", '~', 82},
        {'[', "3", '~', 83},   {'[', "5", '~', 73},   {'[', "6", '~', 81}, {'O', "", 'S', 62}, {'[', "21", '~', 68},
        {'[', "24", '~', 134}, {'[', "3;2", '~', 83}, {'[', "", 'Z', 0},   {'[', "9", '~', 0}, {'O', "2", '~', 0},
    };
    // The streamed text names the sequence of a failing case.
    for (const Case& c : cases)
        EXPECT_EQ(board::extended_key_code(c.introducer, c.parameters, c.final_byte), c.code)
            << c.introducer << c.parameters << c.final_byte;
}

}  // namespace
