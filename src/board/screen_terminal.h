#pragma once
// The board's screen on the host: painted on a terminal that holds 80 x 25,
// as lines on a smaller one and on a pipe while the keyboard is a terminal,
// or as plain text at the end when there is no terminal at all.

namespace board {

// Takes over standard output when it is a terminal, or a pipe while
// standard input is one; until the first mode set (or clear) text passes
// through.
void terminal_screen_start();
// A mode set or clear: the terminal cleared and from now on showing the
// shown buffer; a pipe's log starts again.
void terminal_screen_reset();
// The program moved the hardware cursor: the rows above it are final.
void terminal_screen_cursor_moved();
// The shown buffer is about to scroll up by a row.
void terminal_screen_scrolling();
// Everything shown down to the prompt before the keyboard is read; the
// wait ends when a key is taken.
void terminal_screen_key_wait();
void terminal_screen_key_taken();
// The last state of the screen goes out: painted with the terminal cursor
// below the last used row, the rows not yet out as lines, or the used rows
// as plain text. True when the terminal was cleared during the run.
bool screen_finish();
// Standard error's lines held while the screen was on the terminal, for
// after it is finished.
void write_held_errors();
// From a signal handler: the whole screen again at the next paint.
void terminal_screen_repaint_all();
// From a signal handler: attributes reset, cursor shown and moved below
// the screen.
void terminal_screen_restore_async();

}  // namespace board
