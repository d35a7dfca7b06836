#include "board/session.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "board/board_boot.h"
#include "board/board_files.h"
#include "board/cpu_state.h"
#include "board/keyboard.h"
#include "board/run_record.h"
#include "board/screen.h"
#include "board/screen_render.h"
#include "board/screen_terminal.h"
#include "machine/platform.h"

namespace board {

namespace {

constexpr int REFUSED = 120;
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool attached = false;
// Said on standard error at the start; said again at the end when the
// screen has cleared the terminal since.
std::string notice;
bool ending = false;
// A terminal interrupt that came while the program had interrupts off.
volatile sig_atomic_t held_signal = 0;

[[noreturn]] void refuse(const std::string& reason) {
    std::fprintf(stderr, "board: %s\n", reason.c_str());
    std::exit(REFUSED);
}

void die_of(int signal_number) {
    terminal_screen_restore_async();
    keyboard_restore_async();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Ctrl-C inside a flash access bracket (interrupts off) waits until the
// program turns interrupts on again, as the keyboard interrupt would.
void on_ending_signal(int signal_number) {
    bool terminal_interrupt = signal_number == SIGINT || signal_number == SIGQUIT;
    if (terminal_interrupt && !interrupts_enabled()) {
        held_signal = signal_number;
        return;
    }
    die_of(signal_number);
}

// Ctrl-Z gives the terminal back to the shell; going on takes it again.
void on_stop(int) {
    terminal_screen_restore_async();
    keyboard_restore_async();
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
}

void on_continue(int) {
    keyboard_raw_again_async();
    terminal_screen_repaint_all();
    std::signal(SIGTSTP, on_stop);
}

void catch_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_ending_signal;
    for (int signal_number : ENDING_SIGNALS) sigaction(signal_number, &action, nullptr);
    action.sa_handler = on_stop;
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, nullptr);
}

void save_screen() {
    const ScreenCells& cells = shown_cells();
    write_file_atomic(board_directory() / "last-screen.bin", cells);
    write_file_atomic(board_directory() / "last-screen.txt", rows_text(cells, 0, SCREEN_LINES - 1));
}

// Shows and keeps what the run leaves behind; `ending_line` closes last-run.txt.
void close_run(const std::string& ending_line, std::string_view reason) {
    ending = true;
    if (screen_finish() && !notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
    if (!reason.empty()) std::fprintf(stderr, "%.*s\n", int(reason.size()), reason.data());
    if (attached) {
        record_run_statistics();
        try {
            save_screen();
            save_run_record(ending_line);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "board: %s\n", e.what());
        }
    }
    keyboard_restore();
    std::fflush(stdout);
}

}  // namespace

void interrupts_back_on() {
    if (held_signal == 0 || ending) return;
    const int signal_number = held_signal;
    // Not inside the handler any more: the run can be closed properly, so
    // the board tells that its chip was left half written.
    close_run("ended by the terminal interrupt", {});
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void end_session(int code, std::string_view reason) {
    // A fault while the run is being closed must not close it twice.
    if (ending) {
        if (!reason.empty()) std::fprintf(stderr, "%.*s\n", int(reason.size()), reason.data());
        std::_Exit(code);
    }
    close_run("exit " + std::to_string(code), reason);
    std::exit(code);
}

}  // namespace board

void platform_attach() {
    try {
        std::filesystem::path dir = board::board_location();
        if (!board::is_board(dir)) {
            board::notice = board::create_default_board(dir);
            std::fprintf(stderr, "%s\n", board::notice.c_str());
        } else if (std::string error = board::open_board(dir); !error.empty()) {
            board::refuse(error);
        }
    } catch (const std::exception& e) {
        board::refuse(e.what());
    }
    board::attached = true;
    board::catch_signals();
    board::keyboard_start();
    board::terminal_screen_start();
    board::attach_firmware();
}

void end_process(int code) { board::end_session(code); }
