#include "board/session.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "board/board_boot.h"
#include "board/board_files.h"
#include "board/cpu_state.h"
#include "board/keyboard.h"
#include "board/machine.h"
#include "board/run_record.h"
#include "board/screen.h"
#include "board/screen_render.h"
#include "board/screen_terminal.h"
#include "machine/platform.h"

namespace board {

// An ending signal not yet taken.
volatile sig_atomic_t held_signal = 0;

namespace {

constexpr int REFUSED = 120;

struct EndingSignal {
    int number;
    std::string_view ending;  // the last line of last-run.txt
};
constexpr EndingSignal ENDING_SIGNALS[] = {
    {SIGINT, "ended by the terminal interrupt"},
    {SIGTERM, "ended by SIGTERM"},
    {SIGHUP, "ended by SIGHUP"},
    {SIGQUIT, "ended by SIGQUIT"},
};

bool attached = false;
// Said on standard error at the start; said again at the end when the
// screen has cleared the terminal since.
std::string notice;
bool ending = false;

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

// An ending signal is pending as an interrupt would be: it is taken at the
// program's next call to the machine with interrupts on, where the run can be
// closed properly, so a flash access bracket in progress is finished first.
// Another one before that ends the process at once.
void on_ending_signal(int signal_number) {
    if (ending || (held_signal != 0 && interrupts_enabled())) die_of(signal_number);
    if (held_signal == 0) held_signal = signal_number;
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
    // Input and output go on undisturbed until the signal is taken; the key
    // wait polls, and polling is never restarted.
    action.sa_flags = SA_RESTART;
    for (const EndingSignal& known : ENDING_SIGNALS) sigaction(known.number, &action, nullptr);
    action.sa_flags = 0;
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
    write_held_errors();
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

void end_on_held_signal() {
    if (ending || !interrupts_enabled()) return;
    const int signal_number = held_signal;
    std::string_view ending_line;
    for (const EndingSignal& known : ENDING_SIGNALS)
        if (known.number == signal_number) ending_line = known.ending;
    // Not inside the handler any more: the run can be closed properly, so
    // the board tells that its chip may be half written.
    close_run(std::string(ending_line), {});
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
        board::begin_run_record(board::run_header());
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

// The board's calendar clock is the host's: the program stamps UUIDs with it.
uint32_t clock_seconds() { return uint32_t(std::time(nullptr)); }

uint8_t clock_hundredths() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return uint8_t(now.tv_nsec / 10'000'000);
}

uint16_t process_number() { return uint16_t(getpid()); }

namespace board {

namespace {
std::unique_ptr<Machine> owned_machine;
}

Machine* the_machine = nullptr;

void machine_missing() { fault("the machine was used before the process attached to its board"); }

void install_machine(std::unique_ptr<Machine> machine) {
    owned_machine = std::move(machine);
    the_machine = owned_machine.get();
}

}  // namespace board

// The chip, CMOS and shadow are mapped from these files and the records are
// written to them at the end. Compared by identity, so another spelling of
// the path or a link to one of them is caught too.
bool platform_owns_file(const char* path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target(path);
    if (!fs::exists(target, error)) return false;
    for (const char* own : {"board.ini", "board.lock", "flash.bin", "cmos.bin", "shadow.bin", "boot.txt",
                            "last-run.txt", "last-screen.txt", "last-screen.bin"}) {
        if (fs::equivalent(board::board_directory() / own, target, error)) return true;
    }
    return false;
}
