#include "board/screen_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "board/screen.h"
#include "board/screen_render.h"
#include "board/session.h"
#include "machine/platform.h"

namespace board {

namespace {

constexpr auto PAINT_INTERVAL = std::chrono::milliseconds(40);
constexpr int SHORT_GAP = 6;

struct TerminalScreen {
    bool enabled = false;  // standard output is a terminal the board paints
    bool live = false;     // the screen has been set up and is painted
    Palette palette = Palette::colour;
    ScreenCells painted{};
    HardwareCursor painted_cursor{};
    bool cursor_shown = true;
    int lines = 0;  // the terminal's size as last painted, up to 25 x 80
    int columns = 0;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread painter;
};

TerminalScreen terminal;
// The row below which the terminal cursor goes when a signal ends the run.
std::atomic<int> last_painted_row{-1};
std::atomic<bool> repaint_all{false};
bool stdout_at_line_start = true;

void write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

void write_all(const std::string& text) { write_all(STDOUT_FILENO, text.data(), text.size()); }

std::string move_to(int row, int column) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

void terminal_size(int& lines, int& columns) {
    lines = SCREEN_LINES;
    columns = SCREEN_COLUMNS;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        lines = std::min<int>(lines, size.ws_row);
        columns = std::min<int>(columns, size.ws_col);
    }
}

bool same_cursor(const HardwareCursor& a, const HardwareCursor& b) {
    return a.row == b.row && a.column == b.column && a.start == b.start && a.end == b.end;
}

void forget_painted() {
    for (size_t i = 0; i < terminal.painted.size(); i += 2) {
        terminal.painted[i] = ' ';
        terminal.painted[i + 1] = BLANK_ATTRIBUTE;
    }
    terminal.painted_cursor = {};
    terminal.cursor_shown = true;
}

void paint_locked() {
    if (!terminal.live) return;
    ScreenCells cells = shown_cells();
    HardwareCursor cursor = hardware_cursor();
    int lines = 0, columns = 0;
    terminal_size(lines, columns);
    std::string out;
    // A resized or resumed terminal no longer shows what was painted.
    if (repaint_all.exchange(false) || lines != terminal.lines || columns != terminal.columns) {
        out = "\x1b[0m\x1b[H\x1b[2J";
        forget_painted();
        terminal.lines = lines;
        terminal.columns = columns;
    }
    int attribute = -1;
    int at_row = -1, at_column = -1;
    for (int row = 0; row < lines; ++row) {
        for (int column = 0; column < columns; ++column) {
            size_t i = size_t(row * SCREEN_COLUMNS + column) * 2;
            if (cells[i] == terminal.painted[i] && cells[i + 1] == terminal.painted[i + 1]) continue;
            if (attribute < 0) out += "\x1b[?25l";
            if (row == at_row && column > at_column && column - at_column <= SHORT_GAP) {
                // A few unchanged cells cost less than moving the cursor over them.
                for (int c = at_column; c < column; ++c) {
                    size_t j = size_t(row * SCREEN_COLUMNS + c) * 2;
                    if (cells[j + 1] != attribute) {
                        attribute = cells[j + 1];
                        out += rendition(uint8_t(attribute), terminal.palette);
                    }
                    out += cell_utf8(cells[j]);
                }
            } else if (row != at_row || column != at_column) {
                out += move_to(row, column);
            }
            if (cells[i + 1] != attribute) {
                attribute = cells[i + 1];
                out += rendition(uint8_t(attribute), terminal.palette);
            }
            out += cell_utf8(cells[i]);
            terminal.painted[i] = cells[i];
            terminal.painted[i + 1] = cells[i + 1];
            at_row = row;
            at_column = column + 1;
        }
    }
    if (attribute >= 0) out += "\x1b[0m";
    bool visible = cursor_visible(cursor) && cursor.row < lines && cursor.column < columns;
    if (attribute >= 0 || !same_cursor(cursor, terminal.painted_cursor) || visible != terminal.cursor_shown) {
        if (visible)
            out += move_to(cursor.row, cursor.column) + "\x1b[?25h";
        else
            out += "\x1b[?25l";
        terminal.painted_cursor = cursor;
        terminal.cursor_shown = visible;
    }
    write_all(out);
    int first = 0, last = -1;
    used_rows(terminal.painted, first, last);
    last_painted_row = std::min(last, lines - 1);
}

void painter_loop() {
    std::unique_lock lock(terminal.mutex);
    while (!terminal.stopping) {
        terminal.wake.wait_for(lock, PAINT_INTERVAL);
        if (!terminal.stopping) paint_locked();
    }
}

void stop_painter() {
    if (!terminal.painter.joinable()) return;
    {
        std::lock_guard lock(terminal.mutex);
        terminal.stopping = true;
    }
    terminal.wake.notify_all();
    terminal.painter.join();
}

void plain_screen_dump() {
    int first = 0, last = -1;
    if (!used_rows(shown_cells(), first, last)) return;
    std::string text = stdout_at_line_start ? "" : "\n";
    text += rows_text(shown_cells(), first, last);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void terminal_screen_start() {
    if (terminal.enabled || !isatty(STDOUT_FILENO)) return;
    terminal.enabled = true;
    terminal.palette = terminal_palette();
    // The painter leaves every signal to the main thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    terminal.painter = std::thread(painter_loop);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void terminal_screen_reset() {
    if (!terminal.enabled) return;
    std::lock_guard lock(terminal.mutex);
    terminal.live = true;
    std::fflush(stdout);
    write_all("\x1b[0m\x1b[H\x1b[2J");
    forget_painted();
    terminal_size(terminal.lines, terminal.columns);
    paint_locked();
}

void terminal_screen_paint() {
    if (!terminal.enabled) return;
    std::lock_guard lock(terminal.mutex);
    paint_locked();
}

bool screen_finish() {
    if (!terminal.enabled) {
        plain_screen_dump();
        return false;
    }
    stop_painter();
    if (!terminal.live) {
        // The shell's prompt would follow text left in the middle of a line.
        if (!stdout_at_line_start) write_all("\n");
        return false;
    }
    paint_locked();
    int last = last_painted_row;
    std::string out = "\x1b[0m";
    out += last < 0 ? move_to(0, 0) : move_to(last, 0) + "\r\n";
    out += "\x1b[?25h";
    write_all(out);
    terminal.live = false;
    return true;
}

void terminal_screen_repaint_all() { repaint_all = true; }

void terminal_screen_restore_async() {
    if (!terminal.live) return;
    char out[48];
    int last = last_painted_row;
    // Formatted by hand: nothing else is safe inside a signal handler.
    std::memcpy(out, "\x1b[0m\x1b[?25h\x1b[", 12);
    size_t n = 12;
    int line = last < 0 ? 1 : last + 1;
    if (line >= 10) out[n++] = char('0' + line / 10);
    out[n++] = char('0' + line % 10);
    std::memcpy(out + n, ";1H\r\n", 5);
    n += 5;
    write_all(STDOUT_FILENO, out, n);
}

}  // namespace board

void stdout_write(std::string_view text) {
    board::take_held_signal();
    if (board::terminal.live) {
        board::teletype(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (!text.empty()) board::stdout_at_line_start = text.back() == '\n';
}

void stderr_line(std::string_view text) {
    // Behind what standard output has already shown, never inside it.
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
}
