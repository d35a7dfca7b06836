#include "codec_files.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>

#include <unistd.h>

#include "support/harness.h"

namespace codec_test {

namespace {

std::vector<uint8_t> project_text() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(harness::source_path("src"))) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<uint8_t> text;
    for (const auto& f : files) {
        const std::vector<uint8_t> bytes = harness::read_bytes(f);
        text.insert(text.end(), bytes.begin(), bytes.end());
    }
    return text;
}

std::vector<InputFile> make_inputs(const std::filesystem::path& dir) {
    const std::vector<uint8_t> text = project_text();
    const std::vector<uint8_t> exe = harness::read_bytes("/proc/self/exe");
    if (text.size() < 100000 || exe.size() < 600000) throw std::runtime_error("codec test inputs too small");

    std::vector<uint8_t> code(exe.begin() + static_cast<long>(exe.size() / 4),
                              exe.begin() + static_cast<long>(exe.size() / 4 + 400000));
    std::vector<uint8_t> random(100000);
    std::mt19937 rng(12345);
    for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> big(exe.begin(), exe.begin() + static_cast<long>(std::min<size_t>(exe.size(), 1500000)));
    big.insert(big.end(), text.begin(), text.end());
    if (big.size() < 1100000) {
        const std::vector<uint8_t> tool = harness::read_bytes(harness::build_path("romkit"));
        big.insert(big.end(), tool.begin(), tool.end());
    }

    const std::vector<std::pair<std::string, std::vector<uint8_t>>> contents = {
        {"text", text},     {"code", code}, {"ff", std::vector<uint8_t>(65536, 0xFF)},
        {"random", random}, {"empty", {}},  {"big", big}};
    std::vector<InputFile> inputs;
    for (const auto& [label, bytes] : contents) {
        const std::filesystem::path path = dir / (label + ".bin");
        harness::write_bytes(path, bytes);
        inputs.push_back({label, path});
    }
    return inputs;
}

}  // namespace

const std::vector<InputFile>& input_files() {
    static const std::unique_ptr<harness::TempDir> dir = std::make_unique<harness::TempDir>();
    static const std::vector<InputFile> inputs = make_inputs(dir->path());
    return inputs;
}

const InputFile& input_file(const std::string& label) {
    for (const InputFile& f : input_files()) {
        if (f.label == label) return f;
    }
    throw std::out_of_range(label);
}

std::filesystem::path find_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
        if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace codec_test
