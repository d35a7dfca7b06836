#pragma once
// The life of a process on the board: attachment, the terminal it borrows,
// and the one way out.
#include <string_view>

namespace board {

// Ends the process with `code`: the screen's last state shown and saved,
// last-run.txt written, the terminal given back. `reason`, when given, goes
// to standard error below the screen.
[[noreturn]] void end_session(int code, std::string_view reason = {});

// Interrupts are on again: a Ctrl-C held while they were off ends the
// process now, as the pending keyboard interrupt would.
void interrupts_back_on();

}  // namespace board
