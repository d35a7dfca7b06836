#include "driver/command_line.h"

namespace {

// Editors on DOS may close a text file with Ctrl-Z, which a text-mode read
// takes as the end of the file.
constexpr int DOS_END_OF_FILE = 0x1A;

}  // namespace

bool response_read_piece(std::FILE* file, std::span<char, LINE_FIELD> piece) {
    uint32_t length = 0;
    while (length < LINE_FIELD - 1) {
        int c = std::getc(file);
        if (c == EOF) break;
        if (c == DOS_END_OF_FILE) {
            // Reading to the real end leaves the end-of-file indicator set.
            while (std::getc(file) != EOF) {
            }
            break;
        }
        // Response files written on DOS end their lines with CR LF.
        if (c == '\r') {
            int next = std::getc(file);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, file);
            }
        }
        piece[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    piece[length] = '\0';
    return !std::ferror(file);
}

namespace {

bool is_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool response_piece_is_argument(const char* piece) {
    if (piece[0] == '#') return false;
    for (const char* c = piece; *c != '\0'; ++c) {
        if (is_letter_or_digit(*c)) return true;
    }
    return false;
}

void response_piece_argument(const char* piece, std::span<char, ARGUMENT_FIELD> argument) {
    while (*piece == ' ' || *piece == '\t') ++piece;
    uint32_t length = 0;
    while (length < ARGUMENT_FIELD - 1 && piece[length] != '\0' && piece[length] != '\n') {
        argument[length] = piece[length];
        ++length;
    }
    argument[length] = '\0';
}
