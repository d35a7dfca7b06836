/*
 * Helpers shared by the command functions: splitting words into operands and an "-o FILE" target,
 * refusing option-like words, taking an optional positional word, writing a result to a file or
 * standard output, and finding the board directory. Word errors throw CommandError, which main
 * reports as a usage error. Write and board errors throw std::runtime_error.
 */
#include <cstdio>

#include "board/board_files.h"
#include "vboard/commands.h"

namespace vboard {

namespace {

// A lone "-" is not an option, so it passes through as a file name meaning standard output.
bool is_option(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

}  // namespace

Operands operands_and_output(const Words& words) {
    Operands operands;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-o") {
            // A trailing "-o" with nothing after it is refused rather than ignored. A later "-o
            // FILE" replaces an earlier one.
            if (i + 1 >= words.size()) throw CommandError("-o needs a file name (- for standard output)");
            operands.output = words[++i];
        } else if (is_option(words[i])) {
            throw CommandError("unknown option " + words[i]);
        } else {
            operands.words.push_back(words[i]);
        }
    }
    return operands;
}

void refuse_options(const Words& words) {
    for (const std::string& word : words)
        if (is_option(word)) throw CommandError("unknown option " + word);
}

std::optional<std::string> optional_word(const Words& words, size_t index) {
    if (index >= words.size()) return std::nullopt;
    return words[index];
}

bool write_output(const std::string& file, std::span<const uint8_t> bytes) {
    if (file != "-") {
        board::write_file_atomic(file, bytes);
        // Returns false because standard output carries none of the data, so the caller still
        // prints its report.
        return false;
    }
    // Flushing here reports a failed write now rather than at exit, where it would go unnoticed.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
        throw std::runtime_error("cannot write to standard output");
    return true;
}

bool write_output(const std::string& file, std::string_view text) {
    return write_output(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::filesystem::path board_dir(const std::optional<std::string>& dir) {
    return dir ? std::filesystem::path(*dir) : board::board_location();
}

std::filesystem::path existing_board(const std::optional<std::string>& dir) {
    std::filesystem::path board = board_dir(dir);
    if (!board::is_board(board)) throw std::runtime_error(board.string() + " is not a board (no board.ini)");
    return board;
}

}  // namespace vboard
