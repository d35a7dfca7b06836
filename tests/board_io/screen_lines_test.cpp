// The screen as a log of lines: what goes out when, and only once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "board/screen_lines.h"

namespace {

using board::HardwareCursor;
using board::LineLog;
using board::LineSink;
using board::ScreenCells;

// ScreenCells holds character then attribute for each cell. This fills every pair with a space and
// 0x07.
ScreenCells blank_screen() {
    ScreenCells cells{};
    for (size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    return cells;
}

// Rewrites all 80 cells of `row`. Text past column 79 is dropped, and columns past the text become
// spaces with the same attribute. The cell's index is (row * 80 + column) * 2, so row 2 column 5
// starts at byte 330.
void put_row(ScreenCells& cells, int row, const std::string& text, uint8_t attribute = 0x07) {
    for (int column = 0; column < 80; ++column) {
        size_t at = size_t(row * 80 + column) * 2;
        cells[at] = column < int(text.size()) ? uint8_t(text[size_t(column)]) : ' ';
        cells[at + 1] = attribute;
    }
}

HardwareCursor cursor_at(int row, int column) {
    HardwareCursor cursor;
    cursor.row = uint8_t(row);
    cursor.column = uint8_t(column);
    return cursor;
}

// Each pipe test needs a fresh log, because a log remembers which rows it already sent.
LineLog pipe_log() { return board::line_log(LineSink::pipe, board::Palette::marks, 80, 25); }

// The screen the read-back failure leaves: the address line, the error box.
ScreenCells compare_failure_screen() {
    ScreenCells cells = blank_screen();
    put_row(cells, 0, "Flash Memory: SST SST39SF020");
    put_row(cells, 1, "   Programming   -- 39FFF");
    put_row(cells, 2, "   Address (00100h) -- Expected (7Dh), Real (FFh)");
    put_row(cells, 22, "   Error !!! Data Compare Failure");
    put_row(cells, 24, "   Press ESC To Continue");
    return cells;
}

// Rows above the cursor are final. The log keeps what went out, so repeating a call on the same
// cells adds nothing. Joining every step gives rows_text(cells, 0, 3), so each row appears exactly
// once.
TEST(PipeLines, RowsAboveTheCursorGoOutOnceAndTheEndBringsTheRest) {
    ScreenCells cells = blank_screen();
    put_row(cells, 0, "Flash Memory: SST SST39SF020");
    put_row(cells, 1, "Checksum of x.rom: E80A");
    put_row(cells, 2, "   Programming   -- 00000");
    LineLog log = pipe_log();
    std::string out = board::lines_final(log, cells, 2);
    EXPECT_EQ(out, "Flash Memory: SST SST39SF020\nChecksum of x.rom: E80A\n");
    // The cells are unchanged, so the log has nothing new to add.
    EXPECT_EQ(board::lines_final(log, cells, 2), "");
    put_row(cells, 2, "   Programming   -- 39FFF");
    put_row(cells, 3, "   Flashed Successfully");
    out += board::lines_final(log, cells, 3);
    // lines_end brings out row 3, the cursor's own row, which lines_final held back.
    out += board::lines_end(log, cells);
    EXPECT_EQ(out, board::rows_text(cells, 0, 3));
}

TEST(PipeLines, ThePromptGoesOutAsAWholeLineAndAgainOnlyWhenItsRowChanged) {
    struct Case {
        const char* name;
        HardwareCursor cursor;
        const char* row_after;  // row 24 once the key is taken
        const char* tail;       // what the end adds
    };
    // Each case starts from a fresh screen and log. The prompt sends rows 0 to 24 as whole lines,
    // including the blank rows between used ones. The end adds row 24 again only when its text
    // differs from what went out.
    const Case cases[] = {
        {"text behind the prompt", cursor_at(24, 24), "   Press ESC To ContinueBlock Erasing -- Done",
         "   Press ESC To ContinueBlock Erasing -- Done\n"},
        {"prompt unchanged", cursor_at(24, 24), "   Press ESC To Continue", ""},
        {"prompt replaced", cursor_at(24, 3), "   No reset: the chip does not hold the ROM file.",
         "   No reset: the chip does not hold the ROM file.\n"},
        // The cursor above the last used row: the prompt is still that row.
        {"cursor above", cursor_at(3, 0), "   Press ESC To Continue", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenCells cells = compare_failure_screen();
        LineLog log = pipe_log();
        // Blank rows 3 to 21 and 23 go out as empty lines, because used rows lie both above and
        // below them.
        EXPECT_EQ(board::lines_prompt(log, cells, c.cursor), board::rows_text(cells, 0, 24));
        // A second wait on the same screen adds nothing.
        EXPECT_EQ(board::lines_prompt(log, cells, c.cursor), "");
        put_row(cells, 24, c.row_after);
        EXPECT_EQ(board::lines_end(log, cells), c.tail);
    }
}

// Rows 2 and 8 are used. Blank rows are held back until a later used row proves they lie between,
// so rows 0 and 1 never appear. On a pipe, each blank row goes out as an empty line. On a
// terminal, a run of blanks becomes one empty line.
TEST(PipeLines, BlankRowsOnlyBetweenUsedOnesAndOnATerminalOneForARun) {
    ScreenCells cells = blank_screen();
    put_row(cells, 2, "a");
    put_row(cells, 8, "b");
    for (LineSink sink : {LineSink::pipe, LineSink::terminal}) {
        LineLog log = board::line_log(sink, board::Palette::marks, 80, 25);
        ScreenCells shown = blank_screen();
        put_row(shown, 2, "a");
        // Rows 3 to 5 are final and blank; nothing says yet that a row follows.
        std::string out = board::lines_final(log, shown, 6);
        // Row 8 is on the cursor row and is not final. On a terminal it is drawn live, then erased
        // with cursor-up and clear by lines_end and written again into the log.
        out += board::lines_final(log, cells, 8);
        out += board::lines_end(log, cells);
        if (sink == LineSink::pipe) EXPECT_EQ(out, board::rows_text(cells, 2, 8));
        else  // b shows live below one blank line, then goes into the log
            EXPECT_EQ(out,
                      "\x1b[0ma\x1b[0m\r\n"
                      "\r\n\x1b[0mb\x1b[0m"
                      "\r\x1b[1A\x1b[J"
                      "\r\n\x1b[0mb\x1b[0m\r\n");
    }
}

// Row 1 changed after it was sent. It goes out again with every row below it, row 2 included, so
// the log reads in order. Nothing is left for the end.
TEST(PipeLines, ARowRewrittenAfterItWentOutGoesOutAgainWithTheRowsBelow) {
    ScreenCells cells = blank_screen();
    put_row(cells, 0, "Flash Memory: x");
    put_row(cells, 1, "   Programming   -- 07FFF");
    put_row(cells, 2, "   Flashed Successfully");
    LineLog log = pipe_log();
    std::string out = board::lines_final(log, cells, 3);
    put_row(cells, 1, "   Programming   -- 0FFFF");
    out += board::lines_final(log, cells, 3);
    EXPECT_EQ(out,
              "Flash Memory: x\n   Programming   -- 07FFF\n   Flashed Successfully\n"
              "   Programming   -- 0FFFF\n   Flashed Successfully\n");
    EXPECT_EQ(board::lines_end(log, cells), "");
}

// lines_scroll sends the rows before the teletype pushes row 0 off. Once the buffer has scrolled,
// lines_end adds only the new bottom row, so rows 0 to 25 each appear once.
TEST(PipeLines, TextScrollingTheScreenUpKeepsEveryRowOnce) {
    ScreenCells cells = blank_screen();
    for (int row = 0; row < 25; ++row) put_row(cells, row, "row " + std::to_string(row));
    LineLog log = pipe_log();
    std::string out = board::lines_scroll(log, cells, cursor_at(24, 6));
    // The board's teletype scrolls the buffer, then writes the new bottom row.
    std::rotate(cells.begin(), cells.begin() + 160, cells.end());
    put_row(cells, 24, "row 25");
    out += board::lines_end(log, cells);
    std::string expected;
    for (int row = 0; row <= 25; ++row) expected += "row " + std::to_string(row) + "\n";
    EXPECT_EQ(out, expected);
}

// The log is 10 columns wide, so each screen row is cut into 10-column pieces. Each piece is a
// terminal line framed by reset sequences. Attribute 0x47 is written as 0;37;41, so "UNKNOWN" at
// columns 14 to 20 spans row 0's second and third lines.
TEST(TerminalLines, RowsCutAtTheWidthInColourWithTheLiveRowsBelow) {
    ScreenCells cells = blank_screen();
    put_row(cells, 0, "Flash Memory: ");
    for (int column = 14; column < 21; ++column) {
        cells[size_t(column) * 2] = uint8_t("UNKNOWN"[column - 14]);
        cells[size_t(column) * 2 + 1] = 0x47;
    }
    put_row(cells, 1, "   Programming   -- 00000");
    LineLog log = board::line_log(LineSink::terminal, board::Palette::colour, 10, 20);
    // Nothing final yet: every row is live, the cursor at the end of the last line.
    EXPECT_EQ(board::lines_live(log, cells),
              "\x1b[0mFlash Memo\x1b[0m\r\n\x1b[0mry: \x1b[0;37;41mUNKNOW\x1b[0m\r\n\x1b[0;37;41mN\x1b[0m\r\n"
              "\x1b[0m   Program\x1b[0m\r\n\x1b[0mming   -- \x1b[0m\r\n\x1b[0m00000\x1b[0m");
    EXPECT_EQ(board::lines_live(log, cells), "");  // unchanged: not drawn again
    put_row(cells, 1, "   Programming   -- 39FFF");
    // Row 0 becomes final. The six live lines are erased by going up 5 from the last one and
    // clearing. Row 0's three lines go into the log, and row 1 is drawn live again in 3 lines,
    // which is the live_height checked below.
    std::string out = board::lines_final(log, cells, 1);
    // Taken down from the last of their 6 lines, row 0 into the log, the live row again.
    EXPECT_TRUE(out.starts_with("\r\x1b[5A\x1b[J\x1b[0mFlash Memo")) << out;
    EXPECT_TRUE(out.ends_with("\x1b[0m\r\n\x1b[0m   Program\x1b[0m\r\n\x1b[0mming   -- \x1b[0m\r\n\x1b[0m39FFF\x1b[0m"))
        << out;
    EXPECT_EQ(log.live_height, 3);
}

// The terminal is 5 lines high, so at most 4 live rows are drawn. The prompt erases those 4 lines
// (up 3) and logs rows 0 to 7. It then writes one empty line for blank rows 8 to 23, the prompt
// row, and the cursor-show sequence. lines_key_taken hides the cursor again. The end erases the
// one live prompt line and logs it.
TEST(TerminalLines, LiveRowsKeepALineFreeAndThePromptShowsTheCursor) {
    ScreenCells cells = blank_screen();
    for (int row = 0; row < 8; ++row) put_row(cells, row, "row " + std::to_string(row));
    LineLog log = board::line_log(LineSink::terminal, board::Palette::marks, 40, 5);
    std::string live = board::lines_live(log, cells);
    // The last four rows only: a fifth line could not be reached again.
    EXPECT_EQ(live, "\x1b[0mrow 4\x1b[0m\r\n\x1b[0mrow 5\x1b[0m\r\n\x1b[0mrow 6\x1b[0m\r\n\x1b[0mrow 7\x1b[0m");
    put_row(cells, 24, "   Press ESC To Continue");
    std::string prompt = board::lines_prompt(log, cells, cursor_at(24, 24));
    EXPECT_TRUE(prompt.starts_with("\r\x1b[3A\x1b[J\x1b[0mrow 0")) << prompt;
    EXPECT_TRUE(prompt.ends_with("\x1b[0mrow 7\x1b[0m\r\n\r\n\x1b[0m   Press ESC To Continue\x1b[0m\x1b[?25h"))
        << prompt;
    EXPECT_EQ(board::lines_key_taken(log), "\x1b[?25l");
    EXPECT_EQ(board::lines_end(log, cells), "\r\x1b[1A\x1b[J\r\n\x1b[0m   Press ESC To Continue\x1b[0m\r\n");
}

}  // namespace
