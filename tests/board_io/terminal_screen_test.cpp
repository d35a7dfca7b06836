// The screen painted on a terminal.
#include <gtest/gtest.h>

#include "child_process.h"
#include "machine/platform.h"

namespace {

using board_io_test::run_child_on_terminal;

void flash_memory_line() {
    platform_attach();
    FirmwareRegs regs;
    regs.eax = 0x0003;
    fw_int10(regs);
    auto cells = video_memory(0xB800);
    const char* label = "Flash Memory: ";
    for (size_t i = 0; label[i]; ++i) cells[i * 2] = uint8_t(label[i]);
    const char* part = "UNKNOWN";
    for (size_t i = 0; part[i]; ++i) {
        cells[(14 + i) * 2] = uint8_t(part[i]);
        cells[(14 + i) * 2 + 1] = 0x17;
    }
    end_process(30);
}

TEST(TerminalScreen, ClearsThenPaintsInColourAndLeavesTheCursorBelow) {
    harness::TempDir temp;
    auto run = run_child_on_terminal(flash_memory_line, "", true, {{"PYRELOAD_BOARD", (temp / "b").string()}});
    EXPECT_EQ(run.result.exit_code, 30);
    const std::string& out = run.terminal_output;
    size_t clear = out.find("\x1b[H\x1b[2J");
    ASSERT_NE(clear, std::string::npos) << out;
    size_t label = out.find("Flash Memory: ", clear);
    size_t part = out.find("\x1b[0;37;44mUNKNOWN", clear);
    EXPECT_NE(label, std::string::npos) << out;
    EXPECT_NE(part, std::string::npos) << out;
    // Below row 0, the last one used (the terminal adds its own CR to LF).
    EXPECT_TRUE(out.ends_with("\x1b[0m\x1b[1;1H\r\r\n\x1b[?25h")) << out;
    EXPECT_EQ(run.result.out, "");  // no plain copy on a terminal
}

// A start-up error ends the run before any screen, in the middle of a line;
// the shell's prompt must not follow on that line.
TEST(TerminalScreen, TextEndingMidLineBeforeAnyScreenIsFollowedByANewLine) {
    harness::TempDir temp;
    auto run = run_child_on_terminal(
        [] {
            platform_attach();
            stdout_write("\n ERROR! A20GATE is off.");
            end_process(12);
        },
        "", true, {{"PYRELOAD_BOARD", (temp / "b").string()}});
    EXPECT_EQ(run.result.exit_code, 12);
    EXPECT_TRUE(run.terminal_output.ends_with("\r\n ERROR! A20GATE is off.\r\n")) << run.terminal_output;
}

// Standard output a pipe, the keys from a terminal: the rows go out as
// lines, and text written during the run shows where the screen has it.
TEST(TerminalScreen, PipedWithKeysFromATerminalTheRowsGoOutOnceAsLines) {
    harness::TempDir temp;
    auto run = run_child_on_terminal(
        [] {
            platform_attach();
            stdout_write("before the screen");
            FirmwareRegs regs;
            regs.eax = 0x0003;
            fw_int10(regs);
            auto cells = video_memory(0xB800);
            for (size_t i = 0; i < 14; ++i) cells[i * 2] = uint8_t("Flash Memory: "[i]);
            screen_gotoxy(1, 3);
            stdout_write("The file is not ours.");
            key_read();
            end_process(30);
        },
        "\x1b", false, {{"PYRELOAD_BOARD", (temp / "b").string()}});
    EXPECT_EQ(run.result.exit_code, 30);
    EXPECT_EQ(run.result.out, "before the screen\nFlash Memory:\n\nThe file is not ours.\n") << run.result.err;
    EXPECT_TRUE(run.echo_restored);
}

TEST(TerminalScreen, NoColorKeepsOnlyReverseAndBold) {
    harness::TempDir temp;
    auto run = run_child_on_terminal(flash_memory_line, "", true,
                                     {{"PYRELOAD_BOARD", (temp / "b").string()}, {"NO_COLOR", "1"}});
    EXPECT_NE(run.terminal_output.find("\x1b[0;7mUNKNOWN"), std::string::npos) << run.terminal_output;
    EXPECT_EQ(run.terminal_output.find("44m"), std::string::npos);
}

}  // namespace
