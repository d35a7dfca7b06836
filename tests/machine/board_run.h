#pragma once
// Boards in temporary directories: images built by romkit, boards made by
// vboard, runs of pyreload on them, and what the board kept afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace board_run {

// Builds an image from description lines; returns its path.
inline std::filesystem::path build_rom(const harness::TempDir& dir, const std::string& name,
                                       const std::string& description) {
    const auto desc = dir / (name + ".ini");
    const auto rom = dir / (name + ".rom");
    harness::write_text(desc, description);
    const auto built = harness::run({"romkit", "build", desc.string(), "-o", rom.string()});
    EXPECT_EQ(built.exit_code, 0) << built.err;
    return rom;
}

// `vboard create DIR ARGS...`; returns the board directory.
inline std::filesystem::path create_board(const harness::TempDir& dir, const std::vector<std::string>& args,
                                          const std::string& name = "board") {
    const auto board = dir / name;
    std::vector<std::string> argv = {"vboard", "create", board.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto created = harness::run(argv);
    EXPECT_EQ(created.exit_code, 0) << created.out << created.err;
    return board;
}

inline harness::RunResult pyreload(const std::filesystem::path& board, const std::vector<std::string>& args,
                                   const std::string& keys = "") {
    std::vector<std::string> argv = {"pyreload"};
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::run(argv, {{"PYRELOAD_BOARD", board.string()}}, keys);
}

// The screen at the end of the last run, one string per row, trailing
// blanks cut.
inline std::vector<std::string> screen(const std::filesystem::path& board) {
    std::vector<std::string> rows;
    std::istringstream in(harness::read_text(board / "last-screen.txt"));
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

inline std::string row(const std::filesystem::path& board, size_t index) {
    const auto rows = screen(board);
    return index < rows.size() ? rows[index] : std::string();
}

inline std::string record(const std::filesystem::path& board) { return harness::read_text(board / "last-run.txt"); }

}  // namespace board_run
