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
#include "board/screen_lines.h"
#include "board/screen_render.h"
#include "board/session.h"
#include "machine/platform.h"

namespace board {

namespace {

constexpr auto PAINT_INTERVAL = std::chrono::milliseconds(40);
constexpr int SHORT_GAP = 6;
constexpr const char* CLEAR_TERMINAL = "\x1b[0m\x1b[H\x1b[2J";

// Where the screen goes: at the end only (no terminal at all), to a
// terminal, or into a pipe as lines while the keyboard is a terminal.
enum class Host { plain, terminal, pipe };

struct TerminalScreen {
    Host host = Host::plain;
    bool live = false;  // the screen has been set up and is shown
    Palette palette = Palette::colour;
    // A terminal smaller than the screen shows it as lines.
    bool as_lines = false;
    LineLog log;
    bool waiting = false;  // for a key
    ScreenCells painted{};
    HardwareCursor painted_cursor{};
    bool cursor_shown = true;
    int lines = 0;  // the terminal's size as last shown, up to 25 x 80 when painted
    int columns = 0;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread painter;
    // Standard error's lines while the screen is on the terminal: written at
    // once they would land inside the screen and be painted over.
    std::string held_errors;
};

TerminalScreen terminal;
// The row below which the terminal cursor goes when a signal ends the run.
std::atomic<int> last_painted_row{-1};
std::atomic<bool> showing_lines{false};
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

// The size the screen is shown at: 25 x 80 when the terminal holds it
// (or does not tell its size), else the terminal's own.
void terminal_size(int& lines, int& columns) {
    lines = SCREEN_LINES;
    columns = SCREEN_COLUMNS;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    if (size.ws_row >= SCREEN_LINES && size.ws_col >= SCREEN_COLUMNS) return;
    lines = size.ws_row;
    columns = size.ws_col;
}

bool screen_fits(int lines, int columns) { return lines >= SCREEN_LINES && columns >= SCREEN_COLUMNS; }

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

// The changed cells, when the terminal holds the whole screen.
std::string painted_changes() {
    ScreenCells cells = shown_cells();
    HardwareCursor cursor = hardware_cursor();
    std::string out;
    int attribute = -1;
    int at_row = -1, at_column = -1;
    for (int row = 0; row < SCREEN_LINES; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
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
    bool visible = cursor_visible(cursor);
    if (attribute >= 0 || !same_cursor(cursor, terminal.painted_cursor) || visible != terminal.cursor_shown) {
        if (visible) out += move_to(cursor.row, cursor.column) + "\x1b[?25h";
        else out += "\x1b[?25l";
        terminal.painted_cursor = cursor;
        terminal.cursor_shown = visible;
    }
    int first = 0, last = -1;
    used_rows(terminal.painted, first, last);
    last_painted_row = last;
    return out;
}

// What the log shows of the screen now: down to the prompt during a key
// wait, else the rows above the cursor.
std::string logged_now() {
    if (terminal.waiting) return lines_prompt(terminal.log, shown_cells(), hardware_cursor());
    return lines_final(terminal.log, shown_cells(), hardware_cursor().row);
}

// The terminal cleared and the screen shown anew, painted or as lines as
// its size allows.
std::string shown_anew(int lines, int columns) {
    std::string out = CLEAR_TERMINAL;
    terminal.lines = lines;
    terminal.columns = columns;
    terminal.as_lines = !screen_fits(lines, columns);
    showing_lines = terminal.as_lines;
    if (!terminal.as_lines) {
        forget_painted();
        return out + painted_changes();
    }
    terminal.log = line_log(LineSink::terminal, terminal.palette, columns, lines);
    out += "\x1b[?25l";
    return out + logged_now();
}

void show_locked() {
    if (!terminal.live) return;
    int lines = 0, columns = 0;
    terminal_size(lines, columns);
    // A resized or resumed terminal no longer shows what was shown.
    if (repaint_all.exchange(false) || lines != terminal.lines || columns != terminal.columns)
        write_all(shown_anew(lines, columns));
    else if (terminal.as_lines) write_all(lines_live(terminal.log, shown_cells()));
    else write_all(painted_changes());
}

// Standard output after text that may have ended mid-line.
void write_pipe_lines(const std::string& text) {
    if (text.empty()) return;
    if (!stdout_at_line_start) write_all("\n");
    stdout_at_line_start = true;
    write_all(text);
}

// A program event the line log follows; the painted screen waits for its
// next paint.
void follow_in_lines(std::string (*step)()) {
    std::lock_guard lock(terminal.mutex);
    if (!terminal.live) return;
    if (terminal.host == Host::pipe) write_pipe_lines(step());
    else if (terminal.as_lines) write_all(step());
}

void painter_loop() {
    std::unique_lock lock(terminal.mutex);
    while (!terminal.stopping) {
        terminal.wake.wait_for(lock, PAINT_INTERVAL);
        if (!terminal.stopping) show_locked();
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

bool finish_on_terminal() {
    stop_painter();
    if (!terminal.live) {
        // The shell's prompt would follow text left in the middle of a line.
        if (!stdout_at_line_start) write_all("\n");
        return false;
    }
    show_locked();
    terminal.live = false;
    if (terminal.as_lines) {
        write_all(lines_end(terminal.log, shown_cells()) + "\x1b[?25h");
        return true;
    }
    int last = last_painted_row;
    std::string out = "\x1b[0m";
    out += last < 0 ? move_to(0, 0) : move_to(last, 0) + "\r\n";
    out += "\x1b[?25h";
    write_all(out);
    return true;
}

}  // namespace

void terminal_screen_start() {
    if (terminal.host != Host::plain) return;
    if (!isatty(STDOUT_FILENO)) {
        if (isatty(STDIN_FILENO)) terminal.host = Host::pipe;
        return;
    }
    terminal.host = Host::terminal;
    terminal.palette = terminal_palette();
    // The painter leaves every signal to the main thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    terminal.painter = std::thread(painter_loop);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void terminal_screen_reset() {
    if (terminal.host == Host::pipe) {
        terminal.log = line_log(LineSink::pipe, Palette::marks, SCREEN_COLUMNS, SCREEN_LINES);
        terminal.live = true;
        return;
    }
    if (terminal.host != Host::terminal) return;
    std::lock_guard lock(terminal.mutex);
    terminal.live = true;
    std::fflush(stdout);
    int lines = 0, columns = 0;
    terminal_size(lines, columns);
    write_all(shown_anew(lines, columns));
}

void terminal_screen_cursor_moved() {
    follow_in_lines([] { return lines_final(terminal.log, shown_cells(), hardware_cursor().row); });
}

void terminal_screen_scrolling() {
    follow_in_lines([] { return lines_scroll(terminal.log, shown_cells(), hardware_cursor()); });
}

void terminal_screen_key_wait() {
    std::lock_guard lock(terminal.mutex);
    terminal.waiting = true;
    if (!terminal.live) return;
    if (terminal.host == Host::pipe) {
        write_pipe_lines(logged_now());
        return;
    }
    show_locked();
    if (terminal.as_lines) write_all(logged_now());
}

void terminal_screen_key_taken() {
    std::lock_guard lock(terminal.mutex);
    terminal.waiting = false;
    if (terminal.live && terminal.as_lines) write_all(lines_key_taken(terminal.log));
}

bool screen_finish() {
    switch (terminal.host) {
    case Host::terminal: return finish_on_terminal();
    case Host::pipe:
        if (terminal.live) {
            terminal.live = false;
            write_pipe_lines(lines_end(terminal.log, shown_cells()));
            return false;
        }
        break;
    case Host::plain: break;
    }
    plain_screen_dump();
    return false;
}

void write_held_errors() {
    std::fputs(terminal.held_errors.c_str(), stderr);
    terminal.held_errors.clear();
}

void terminal_screen_repaint_all() { repaint_all = true; }

void terminal_screen_restore_async() {
    if (!terminal.live || terminal.host != Host::terminal) return;
    if (showing_lines) {
        // The live rows stay as they were; the shell starts below them.
        const char out[] = "\x1b[0m\x1b[?25h\r\n";
        write_all(STDOUT_FILENO, out, sizeof out - 1);
        return;
    }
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
        board::terminal_screen_cursor_moved();
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (!text.empty()) board::stdout_at_line_start = text.back() == '\n';
}

void stderr_line(std::string_view text) {
    {
        std::lock_guard lock(board::terminal.mutex);
        if (board::terminal.live && board::terminal.host == board::Host::terminal) {
            board::terminal.held_errors.append(text).append("\n");
            return;
        }
    }
    // Behind what standard output has already shown, never inside it.
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
}
