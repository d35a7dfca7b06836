#pragma once
// The board's keyboard: the terminal in raw, unechoed mode, or standard
// input's bytes as keys.
#include <string_view>

namespace board {

// Raw mode when standard input is a terminal; given back at exit.
void keyboard_start();
void keyboard_restore();
// From a signal handler.
void keyboard_restore_async();
void keyboard_raw_again_async();

// The second code of an extended key for a terminal's escape sequence
// (introducer '[' or 'O', parameters, final byte); 0 when unknown.
int extended_key_code(char introducer, std::string_view parameters, char final_byte);

}  // namespace board
