#pragma once
// The option parser: arguments from the command line and from response files
// into the run state.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "driver/exit_codes.h"

constexpr int PARSE_GO_ON = -1;

constexpr uint32_t ARGUMENT_FIELD = 120;  // 119 characters and the terminator
constexpr uint32_t LINE_FIELD = 119;      // 118 characters and the terminator

// Fills the run state from the arguments. Returns PARSE_GO_ON, or the exit
// code the process is to end with once the parser has written its text.
int parse_options(int argc, char** argv);

// parse_options, ending the process on help, the device list and errors.
void parse_command_line(int argc, char** argv);

// Acts on one option argument ("/" or "-" first); PARSE_GO_ON or an exit code.
int handle_option(const char* argument);

// The usage text, then a line on standard error that says what was wrong;
// returns EXIT_COMMAND_LINE.
int refuse_command_line(const std::string& reason);

// Bytes a response file may hold: a device or stream that never ends
// (/dev/zero) is refused instead of read for ever.
constexpr uint32_t RESPONSE_FILE_LIMIT = 65536;

// A response file open for reading, and how many of its bytes were taken.
struct ResponseFile {
    std::FILE* file = nullptr;
    uint32_t bytes_read = 0;
};

// Reads the next piece of a response file as a text-mode line read does: at
// most 118 characters, up to and including a newline (CR LF counts as one,
// Ctrl-Z ends the file).
// The piece is empty when nothing was left. False on a read error and once
// the file has run past RESPONSE_FILE_LIMIT bytes.
bool response_read_piece(ResponseFile& response, std::span<char, LINE_FIELD> piece);

// Whether a piece is an argument: no "#" first, some letter or digit in it.
bool response_piece_is_argument(const char* piece);

// The argument a piece holds: leading blanks and tabs dropped, cut at the
// newline, trailing blanks kept.
void response_piece_argument(const char* piece, std::span<char, ARGUMENT_FIELD> argument);
