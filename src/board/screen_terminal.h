#pragma once
// The board's screen on the host: painted on a terminal, or passed through
// as plain text when standard output is not one.

namespace board {

// Takes over standard output when it is a terminal; until the first mode
// set (or clear) the terminal keeps what it shows and text passes through.
void terminal_screen_start();
// The terminal cleared and from now on painted from the shown buffer.
void terminal_screen_reset();
// Paints the changed cells now (before a key wait).
void terminal_screen_paint();
// The last state of the screen goes out: painted with the terminal cursor
// below the last used row, or the used rows as plain text. True when the
// terminal was cleared during the run.
bool screen_finish();
// From a signal handler: the whole screen again at the next paint.
void terminal_screen_repaint_all();
// From a signal handler: attributes reset, cursor shown and moved below
// the screen.
void terminal_screen_restore_async();

}  // namespace board
