/*
 * Helpers for image tests: building ROM files from text descriptions or raw bytes, running the
 * flashing program on a virtual board held in a temporary directory, and reading back the board's
 * flash, CMOS, screen and run record. Built files share one process-wide directory. Each Board
 * owns its own directory, and every reader looks at files the last run left there, so it must be
 * called after pyreload.
 */
#include "image_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace image_test {

namespace {

// Created on first use and kept until the process ends, so every built or written file stays valid
// for later tests.
const harness::TempDir& shared_dir() {
    static harness::TempDir dir;
    return dir;
}

}  // namespace

// Results are cached by the exact description text, so a repeated description reuses its file
// without a rebuild. Names are numbered by the cache's size, which keeps them distinct.
std::filesystem::path rom(const std::string& description) {
    static std::map<std::string, std::filesystem::path> built;
    auto found = built.find(description);
    if (found != built.end()) return found->second;
    const std::string name = "image" + std::to_string(built.size());
    const std::filesystem::path desc = shared_dir() / (name + ".ini");
    const std::filesystem::path out = shared_dir() / (name + ".rom");
    harness::write_text(desc, description);
    harness::RunResult result = harness::run({"romkit", "build", desc.string(), "-o", out.string()});
    // A failed build is reported without stopping the test; its path is still cached and returned.
    EXPECT_EQ(result.exit_code, 0) << description << result.err;
    built[description] = out;
    return out;
}

std::vector<uint8_t> rom_bytes(const std::string& description) { return harness::read_bytes(rom(description)); }

// Every call writes a new file (made0.rom, made1.rom, ...), so earlier paths keep their bytes.
std::filesystem::path rom_of(const std::vector<uint8_t>& bytes) {
    static int count = 0;
    const std::filesystem::path out = shared_dir() / ("made" + std::to_string(count++) + ".rom");
    harness::write_bytes(out, bytes);
    return out;
}

Board::Board(const std::string& chip, const std::filesystem::path& image, const std::vector<std::string>& settings)
    : board_(temp_ / "board") {
    // Each setting is passed as its own --set pair.
    std::vector<std::string> argv = {"vboard", "create", board_.string(), "--chip", chip, "--image", image.string()};
    for (const std::string& setting : settings) {
        argv.push_back("--set");
        argv.push_back(setting);
    }
    harness::RunResult created = harness::run(argv);
    EXPECT_EQ(created.exit_code, 0) << created.err;
}

// The arguments are taken by value so the program name can be put in front. The environment
// variable points the run at this board, and `keys` serves as typed input.
harness::RunResult Board::pyreload(std::vector<std::string> arguments, const std::string& keys) const {
    arguments.insert(arguments.begin(), "pyreload");
    return harness::run(arguments, {{"PYRELOAD_BOARD", board_.string()}}, keys);
}

std::vector<uint8_t> Board::chip() const { return harness::read_bytes(board_ / "flash.bin"); }
std::vector<uint8_t> Board::cmos() const { return harness::read_bytes(board_ / "cmos.bin"); }

std::vector<std::string> Board::rows() const { return harness::screen_rows(board_); }

uint8_t Board::attribute(int row, int column) const {
    // The screen dump holds 80 two-byte cells per row, the character then the attribute. For
    // example, row 1, column 0 reads byte (80 + 0) * 2 + 1 = 161.
    return harness::read_bytes(board_ / "last-screen.bin").at(static_cast<size_t>(row * 80 + column) * 2 + 1);
}

std::string Board::screen() const {
    std::string text;
    for (const std::string& row : rows()) text += row + "\n";
    return text;
}

// Adds every number on lines that start with "chip operations:", after a trailing comma is cut.
// For example, "3 erase, 12 program" gives 15. A missing record gives 0.
uint64_t Board::chip_operations() const {
    std::ifstream in(board_ / "last-run.txt");
    std::string line;
    uint64_t total = 0;
    while (std::getline(in, line)) {
        if (!line.starts_with("chip operations:")) continue;
        std::istringstream words(line.substr(16));
        std::string word;
        while (words >> word) {
            if (!word.empty() && word.back() == ',') word.pop_back();
            if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) total += std::stoull(word);
        }
    }
    return total;
}

std::vector<std::string> wrapped(const std::string& text, size_t column) {
    std::vector<std::string> rows;
    std::string row(column, ' ');
    for (char ch : text) {
        row += ch;
        // A row is closed at 80 characters. With column 0, 85 characters give one 80-character row
        // and then "   " plus 5 characters.
        if (row.size() == 80) {
            rows.push_back(row);
            row = "   ";
        }
    }
    // A trailing row holding only the margin is dropped, unless it is the only row; empty text
    // still yields one row.
    if (row.size() > 3 || rows.empty()) rows.push_back(row);
    // An all-blank row becomes empty, because npos + 1 wraps to 0.
    for (std::string& r : rows) r.erase(r.find_last_not_of(' ') + 1);
    return rows;
}

bool rows_from(const std::vector<std::string>& rows, int first, const std::vector<std::string>& lines) {
    // A negative start, or lines that would run past the last row, never match.
    if (first < 0 || first + lines.size() > rows.size()) return false;
    return std::equal(lines.begin(), lines.end(), rows.begin() + first);
}

int find_row(const std::vector<std::string>& rows, const std::string& text) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].starts_with(text) || rows[i].starts_with("   " + text)) return static_cast<int>(i);
    return -1;
}

}  // namespace image_test
