#pragma once
// Images built by romkit from short descriptions, virtual boards carrying
// them, and pyreload runs on those boards.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace image_test {

// The ROM file romkit builds from a description (one "key = value" per
// line); built once per test run and shared.
std::filesystem::path rom(const std::string& description);
std::vector<uint8_t> rom_bytes(const std::string& description);

// A ROM file holding exactly these bytes, in a directory of its own.
std::filesystem::path rom_of(const std::vector<uint8_t>& bytes);

// A board in a temporary directory: one flash part holding one image.
class Board {
public:
    Board(const std::string& chip, const std::filesystem::path& image, const std::vector<std::string>& settings = {});

    harness::RunResult pyreload(std::vector<std::string> arguments, const std::string& keys = "") const;

    std::vector<uint8_t> chip() const;
    std::vector<uint8_t> cmos() const;
    // Rows of the last screen, trailing blanks cut; and a cell's attribute.
    std::vector<std::string> rows() const;
    uint8_t attribute(int row, int column) const;
    // The rows joined by newlines, for failure messages.
    std::string screen() const;
    // Program and erase operations the chip saw in the last run, all kinds together.
    uint64_t chip_operations() const;
    const std::filesystem::path& dir() const { return board_; }

private:
    harness::TempDir temp_;
    std::filesystem::path board_;
};

// The rows a console line takes when it starts at `column`: continued rows
// start at the margin of three blanks; trailing blanks cut.
std::vector<std::string> wrapped(const std::string& text, size_t column = 3);

// True when `rows` holds `lines` one after the other from `first` on.
bool rows_from(const std::vector<std::string>& rows, int first, const std::vector<std::string>& lines);

// The index of the first row that starts with `text` after the margin (or at
// column 0), or -1.
int find_row(const std::vector<std::string>& rows, const std::string& text);

}  // namespace image_test
