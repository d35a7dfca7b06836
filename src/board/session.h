#pragma once
// The life of a process on the board: attachment, the terminal it borrows,
// and the one way out.
namespace board {

// Ends the process with `code`: the screen's last state shown and saved,
// last-run.txt written, the terminal given back.
[[noreturn]] void end_session(int code);

}  // namespace board
