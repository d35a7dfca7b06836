#include "driver/command_line.h"

namespace {

// Editors on DOS may close a text file with Ctrl-Z, which a text-mode read
// takes as the end of the file.
constexpr int DOS_END_OF_FILE = 0x1A;

int take_byte(ResponseFile& response) {
    const int c = std::getc(response.file);
    if (c != EOF) ++response.bytes_read;
    return c;
}

void put_back_byte(ResponseFile& response, int c) {
    std::ungetc(c, response.file);
    --response.bytes_read;
}

}  // namespace

bool response_read_piece(ResponseFile& response, std::span<char, LINE_FIELD> piece) {
    uint32_t length = 0;
    while (length < LINE_FIELD - 1) {
        int c = take_byte(response);
        if (c == EOF) break;
        if (c == DOS_END_OF_FILE) {
            // Reading to the real end leaves the end-of-file indicator set.
            while (response.bytes_read <= RESPONSE_FILE_LIMIT && take_byte(response) != EOF) {
            }
            break;
        }
        // Response files written on DOS end their lines with CR LF.
        if (c == '\r') {
            int next = take_byte(response);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                put_back_byte(response, next);
            }
        }
        piece[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    piece[length] = '\0';
    return !std::ferror(response.file) && response.bytes_read <= RESPONSE_FILE_LIMIT;
}

namespace {

bool is_letter_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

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
