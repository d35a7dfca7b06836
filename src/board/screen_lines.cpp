#include "board/screen_lines.h"

#include <algorithm>
#include <vector>

namespace board {

namespace {

bool on_terminal(const LineLog& log) { return log.sink == LineSink::terminal; }

std::string line_end(const LineLog& log) { return on_terminal(log) ? "\r\n" : "\n"; }

// On a terminal a row is cut into pieces of its width here, so no piece
// depends on the terminal's own wrapping and the live rows' height is known.
std::vector<std::string> row_lines(const LineLog& log, const ScreenCells& cells, int row) {
    if (!on_terminal(log)) return {row_text(cells, row)};
    const int length = row_length(cells, row);
    const int width = std::max(1, log.columns);
    std::vector<std::string> pieces;
    for (int from = 0; from < length; from += width)
        pieces.push_back(cells_rendered(cells, row, from, std::min(length, from + width), log.palette));
    if (pieces.empty()) pieces.emplace_back();
    return pieces;
}

// Blank rows before a used one: none at the top of the screen, one line for
// a whole run on a terminal, where the space is short.
std::string blanks_before_used_row(LineLog& log) {
    int shown = log.any_written ? log.held_blanks : 0;
    if (on_terminal(log)) shown = std::min(shown, 1);
    log.held_blanks = 0;
    log.any_written = true;
    std::string out;
    for (int i = 0; i < shown; ++i) out += line_end(log);
    return out;
}

// A program that goes back above the cursor rewrites rows already out: the
// log goes back to the first changed one.
void forget_changed_rows(LineLog& log, const ScreenCells& cells) {
    int row = 0;
    while (row < log.logged_rows && log.logged[size_t(row)] == row_text(cells, row)) ++row;
    if (row == log.logged_rows) return;
    // The held blanks are the last of the logged rows.
    log.held_blanks = std::max(0, log.held_blanks - (log.logged_rows - row));
    log.logged_rows = row;
    log.any_written = std::any_of(log.logged.begin(), log.logged.begin() + row,
                                  [](const std::string& text) { return !text.empty(); });
}

void write_row(LineLog& log, const ScreenCells& cells, std::string& out) {
    const int row = log.logged_rows++;
    std::string text = row_text(cells, row);
    log.logged[size_t(row)] = text;
    if (text.empty()) {
        ++log.held_blanks;
        return;
    }
    out += blanks_before_used_row(log);
    for (const std::string& piece : row_lines(log, cells, row)) out += piece + line_end(log);
}

std::string log_rows(LineLog& log, const ScreenCells& cells, int rows) {
    std::string out;
    forget_changed_rows(log, cells);
    while (log.logged_rows < std::min(rows, SCREEN_LINES)) write_row(log, cells, out);
    return out;
}

// The rows below the log, as the terminal shows them: at most one line
// short of its height, so the cursor can always go back to their top.
std::vector<std::string> live_lines(const LineLog& log, const ScreenCells& cells) {
    int first = 0, last = -1;
    used_rows(cells, first, last);
    std::vector<std::string> lines;
    bool any_used = log.any_written;
    bool blank_before = any_used && log.held_blanks > 0;
    for (int row = log.logged_rows; row <= last; ++row) {
        if (row_blank(cells, row)) {
            blank_before = any_used;
            continue;
        }
        if (blank_before) lines.emplace_back();
        blank_before = false;
        any_used = true;
        for (std::string& piece : row_lines(log, cells, row)) lines.push_back(std::move(piece));
    }
    const size_t room = size_t(std::max(1, log.lines - 1));
    if (lines.size() > room) lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(room));
    return lines;
}

// The cursor stays at the end of the live rows' last line.
std::string take_live_down(LineLog& log) {
    if (log.live_height == 0) return "";
    std::string out = "\r";
    if (log.live_height > 1) out += "\x1b[" + std::to_string(log.live_height - 1) + "A";
    log.live_height = 0;
    log.live.clear();
    return out + "\x1b[J";
}

std::string put_live_up(LineLog& log, const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\r\n" : "") + lines[i];
    log.live_height = int(lines.size());
    log.live = out;
    return out;
}

// The log's new lines go in between the live rows taken down and put up again.
std::string with_live_rows(LineLog& log, const ScreenCells& cells, const std::string& logged) {
    if (!on_terminal(log)) return logged;
    if (logged.empty()) return lines_live(log, cells);
    std::string out = take_live_down(log) + logged;
    return out + put_live_up(log, live_lines(log, cells));
}

}  // namespace

LineLog line_log(LineSink sink, Palette palette, int columns, int lines) {
    LineLog log;
    log.sink = sink;
    log.palette = palette;
    log.columns = columns;
    log.lines = lines;
    return log;
}

std::string lines_final(LineLog& log, const ScreenCells& cells, int rows) {
    return with_live_rows(log, cells, log_rows(log, cells, rows));
}

std::string lines_prompt(LineLog& log, const ScreenCells& cells, const HardwareCursor& cursor) {
    int first = 0, last = -1;
    used_rows(cells, first, last);
    const int row = std::max<int>(cursor.row, last);
    if (!on_terminal(log)) return log_rows(log, cells, row + 1);
    // The prompt is the last live row; the terminal cursor waits behind it.
    std::string out = take_live_down(log);
    out += log_rows(log, cells, row);
    return out + put_live_up(log, live_lines(log, cells)) + "\x1b[?25h";
}

std::string lines_key_taken(const LineLog& log) { return on_terminal(log) ? "\x1b[?25l" : ""; }

std::string lines_live(LineLog& log, const ScreenCells& cells) {
    if (!on_terminal(log)) return "";
    std::vector<std::string> lines = live_lines(log, cells);
    std::string drawn;
    for (size_t i = 0; i < lines.size(); ++i) drawn += (i > 0 ? "\r\n" : "") + lines[i];
    if (drawn == log.live) return "";
    std::string out = take_live_down(log);
    return out + put_live_up(log, lines);
}

std::string lines_scroll(LineLog& log, const ScreenCells& cells, const HardwareCursor& cursor) {
    std::string out = log_rows(log, cells, cursor.row);
    // The top row is final now that it leaves.
    if (log.logged_rows == 0) write_row(log, cells, out);
    out = with_live_rows(log, cells, out);
    std::rotate(log.logged.begin(), log.logged.begin() + 1, log.logged.end());
    log.logged.back().clear();
    if (log.held_blanks == log.logged_rows) --log.held_blanks;
    --log.logged_rows;
    return out;
}

std::string lines_end(LineLog& log, const ScreenCells& cells) {
    std::string out = take_live_down(log);
    return out + log_rows(log, cells, SCREEN_LINES);
}

}  // namespace board
