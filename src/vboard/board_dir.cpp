/*
 * Resolves a board directory from an optional DIR, falling back to board::board_location.
 * existing_board also requires a board to be there.
 */
#include "vboard/board_dir.h"

#include <stdexcept>

#include "board/board_files.h"

namespace vboard {

std::filesystem::path board_dir(const std::optional<std::string>& dir) {
    return dir ? std::filesystem::path(*dir) : board::board_location();
}

std::filesystem::path existing_board(const std::optional<std::string>& dir) {
    std::filesystem::path board = board_dir(dir);
    if (!board::is_board(board)) throw std::runtime_error(board.string() + " is not a board (no board.ini)");
    return board;
}

}  // namespace vboard
