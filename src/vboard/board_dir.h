#pragma once
// The board a vboard command acts on when its DIR may be left out.
#include <filesystem>
#include <optional>
#include <string>

namespace vboard {

// `dir` when the command line names one; otherwise the board pyreload itself
// uses: PYRELOAD_BOARD, or the default location under the user's state
// directory (board::board_location).
std::filesystem::path board_dir(const std::optional<std::string>& dir);

// As board_dir, for commands that need a board already there: throws
// std::runtime_error when the directory holds none.
std::filesystem::path existing_board(const std::optional<std::string>& dir);

}  // namespace vboard
