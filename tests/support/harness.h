#pragma once
// Helpers for tests that run the real executables in temporary directories.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace harness {

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Path of an executable or file in the build tree ("pyreload", "samples/x.rom").
std::filesystem::path build_path(const std::string& name);
std::filesystem::path source_path(const std::string& name);

// Runs argv[0] (looked up in the build tree when it has no slash) with the
// given extra environment and standard input; standard input is empty when
// stdin_text is empty, so key waits end as ESC.
RunResult run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
              const std::string& stdin_text = "");

// A fresh directory removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    std::filesystem::path dir_;
};

std::vector<uint8_t> read_bytes(const std::filesystem::path& file);
std::string read_text(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
void write_text(const std::filesystem::path& file, const std::string& text);

// Reads an SVG file with Python's XML parser as an independent check:
// `python` runs with `root` the parsed root element and `ns` the SVG
// namespace in braces; what it prints comes back. Throws when Python fails.
std::string read_svg_with_python(const std::filesystem::path& svg, const std::string& python);

// Rows of the last screen a board directory holds, as text with trailing
// blanks cut; empty when the board has no whole screen saved.
std::vector<std::string> screen_rows(const std::filesystem::path& board);

}  // namespace harness
