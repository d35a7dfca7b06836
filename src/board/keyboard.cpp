#include "board/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/screen_terminal.h"
#include "board/session.h"
#include "machine/platform.h"

namespace board {

namespace {

constexpr int KEY_ESC = 27;
// The bytes of one escape sequence arrive together; a lone ESC is
// followed by silence.
constexpr int SEQUENCE_GAP_MS = 30;

struct Keyboard {
    bool started = false;
    bool terminal = false;
    bool raw = false;
    termios saved{};
    termios raw_mode{};
    bool at_end = false;
    int second_code = -1;
    std::array<unsigned char, 256> buffer{};
    size_t next = 0;
    size_t filled = 0;
};

Keyboard keyboard;

// A byte of standard input; -1 at its end or when none comes within
// `timeout_ms` (negative: wait as long as it takes).
int next_byte(int timeout_ms) {
    if (keyboard.next < keyboard.filled) return keyboard.buffer[keyboard.next++];
    // Polled even without a time limit: a signal ends the poll, not a read.
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
        take_held_signal();
        ready = poll(&fd, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return -1;
    ssize_t n;
    do n = ::read(STDIN_FILENO, keyboard.buffer.data(), keyboard.buffer.size());
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        keyboard.at_end = true;
        return -1;
    }
    keyboard.next = 1;
    keyboard.filled = size_t(n);
    return keyboard.buffer[0];
}

// After ESC on a terminal: an escape sequence gives 0 and its code, an
// unknown one is dropped (-1), silence is the ESC key itself.
int escape_key() {
    int introducer = next_byte(SEQUENCE_GAP_MS);
    if (introducer < 0) return KEY_ESC;
    if (introducer != '[' && introducer != 'O') {
        --keyboard.next;  // ESC and another key pressed together
        return KEY_ESC;
    }
    std::string parameters;
    for (;;) {
        int byte = next_byte(SEQUENCE_GAP_MS);
        if (byte < 0) return -1;
        if (byte >= 0x40 && byte <= 0x7E) {
            int code = extended_key_code(char(introducer), parameters, char(byte));
            if (code == 0) return -1;
            keyboard.second_code = code;
            return 0;
        }
        if (parameters.size() < 16) parameters += char(byte);
    }
}

// Key codes as the keyboard BIOS gives them.
int next_key() {
    for (;;) {
        if (keyboard.at_end) return KEY_ESC;
        int byte = next_byte(-1);
        if (byte < 0) return KEY_ESC;
        if (!keyboard.terminal) return byte;
        if (byte == 0x7F) return 8;  // the terminal's backspace
        if (byte != KEY_ESC) return byte;
        int key = escape_key();
        if (key >= 0) return key;
    }
}

}  // namespace

int extended_key_code(char introducer, std::string_view parameters, char final_byte) {
    // A modifier after ';' (shift, control) does not change the key.
    std::string_view number = parameters.substr(0, parameters.find(';'));
    switch (final_byte) {
    case 'A': return 72;  // up
    case 'B': return 80;  // down
    case 'C': return 77;  // right
    case 'D': return 75;  // left
    case 'H': return 71;  // home
    case 'F': return 79;  // end
    case 'P': return 59;  // F1 to F4
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    case '~': break;
    default: return 0;
    }
    if (introducer != '[') return 0;
    struct Tilde {
        std::string_view number;
        int code;
    };
    constexpr std::array<Tilde, 20> TILDE_KEYS = {{
        {"1", 71},  {"7", 71},  {"2", 82},  {"3", 83},  {"4", 79},   {"8", 79},   {"5", 73},
        {"6", 81},  {"11", 59}, {"12", 60}, {"13", 61}, {"14", 62},  {"15", 63},  {"17", 64},
        {"18", 65}, {"19", 66}, {"20", 67}, {"21", 68}, {"23", 133}, {"24", 134},
    }};
    for (const Tilde& key : TILDE_KEYS)
        if (key.number == number) return key.code;
    return 0;
}

void keyboard_start() {
    if (keyboard.started) return;
    keyboard.started = true;
    keyboard.terminal = isatty(STDIN_FILENO);
    if (!keyboard.terminal || tcgetattr(STDIN_FILENO, &keyboard.saved) != 0) return;
    keyboard.raw_mode = keyboard.saved;
    // Enter reads as CR and Ctrl-C still interrupts, as under DOS.
    keyboard.raw_mode.c_iflag &= ~tcflag_t(ICRNL | INLCR | IXON);
    keyboard.raw_mode.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    keyboard.raw_mode.c_cc[VMIN] = 1;
    keyboard.raw_mode.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.raw_mode) != 0) return;
    keyboard.raw = true;
    std::atexit(keyboard_restore);
}

void keyboard_restore() {
    if (!keyboard.raw) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.saved);
    keyboard.raw = false;
}

void keyboard_restore_async() {
    if (keyboard.raw) tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.saved);
}

void keyboard_raw_again_async() {
    if (keyboard.raw) tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.raw_mode);
}

}  // namespace board

int key_read() {
    using board::keyboard;
    if (keyboard.second_code >= 0) {
        int code = keyboard.second_code;
        keyboard.second_code = -1;
        return code;
    }
    board::keyboard_start();
    std::fflush(stdout);
    board::terminal_screen_key_wait();
    int key = board::next_key();
    board::terminal_screen_key_taken();
    return key;
}
