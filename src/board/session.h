#pragma once
// The life of a process on the board: attachment, the terminal it borrows,
// and the one way out.
#include <csignal>
#include <string_view>

namespace board {

// Ends the process with `code`: the screen's last state shown and saved,
// last-run.txt written, the terminal given back. `reason`, when given, goes
// to standard error below the screen.
[[noreturn]] void end_session(int code, std::string_view reason = {});

// The program reaches the machine (a bus or port cycle, a key wait, text
// out) or turns interrupts on again: an ending signal (Ctrl-C, SIGTERM,
// SIGHUP) that came since ends the run now, with its screen and record, as a
// pending interrupt is taken between two instructions. Nothing happens
// while interrupts are off. Inline: every cycle asks, and a signal is rare.
extern volatile sig_atomic_t held_signal;
void end_on_held_signal();
inline void take_held_signal() {
    if (held_signal != 0) end_on_held_signal();
}

}  // namespace board
