#pragma once
// Input files for the codec tests, made once per test binary, and the
// independent LZH tools that judge romkit's output.
#include <filesystem>
#include <string>
#include <vector>

namespace codec_test {

struct InputFile {
    std::string label;
    std::filesystem::path path;
};

// Text (the project's sources), machine code (a slice of an executable),
// 64 KB of FFh, random bytes, an empty file, and a file over 1 MB of code
// and text ("big").
const std::vector<InputFile>& input_files();
const InputFile& input_file(const std::string& label);

// The tool's path from PATH, or empty when it is not installed.
std::filesystem::path find_tool(const std::string& name);

}  // namespace codec_test
