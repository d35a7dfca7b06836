#pragma once
// The 80 x 25 screen as a log of lines, for a terminal too small to show it
// and for a pipe read while someone types at the terminal. The program
// moves the hardware cursor on once it is done with the rows above it, so
// those rows are final and go out once; at a key wait everything down to
// the prompt goes out. A row that changes after it went out goes out again,
// with the rows below it.
#include <array>
#include <string>

#include "board/screen.h"
#include "board/screen_render.h"

namespace board {

// A terminal: rows in colour, cut at its width, a run of blank rows as one
// blank line, and the rows not final yet shown live below the log. A pipe:
// plain text and whole lines (a reader such as a pager shows no line before
// its end), the blank rows between used ones kept.
enum class LineSink { terminal, pipe };

struct LineLog {
    LineSink sink = LineSink::pipe;
    Palette palette = Palette::marks;
    int columns = SCREEN_COLUMNS;  // the terminal's size
    int lines = SCREEN_LINES;
    int logged_rows = 0;                             // rows 0 to logged_rows - 1 are in the log
    std::array<std::string, SCREEN_LINES> logged{};  // their text as it went out
    int held_blanks = 0;                             // blank rows at the end of the logged ones, not written yet
    bool any_written = false;                        // a used row went out since the screen was cleared
    int live_height = 0;                             // terminal: the lines the live rows take
    std::string live;
};

LineLog line_log(LineSink sink, Palette palette, int columns, int lines);

// Each returns the text that brings the output up to date.
// Rows 0 to `rows` - 1 are final.
std::string lines_final(LineLog& log, const ScreenCells& cells, int rows);
// A key wait: the rows down to the cursor's or the last used one, that
// last row being the prompt, out; on a terminal the prompt stays live with
// the cursor behind it until the key is taken.
std::string lines_prompt(LineLog& log, const ScreenCells& cells, const HardwareCursor& cursor);
std::string lines_key_taken(const LineLog& log);
// The terminal's live rows, redrawn when they changed.
std::string lines_live(LineLog& log, const ScreenCells& cells);
// Before the screen scrolls up under the cursor: the top row leaves it.
std::string lines_scroll(LineLog& log, const ScreenCells& cells, const HardwareCursor& cursor);
// The end of the run: every used row out.
std::string lines_end(LineLog& log, const ScreenCells& cells);

}  // namespace board
