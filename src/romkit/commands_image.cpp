#include "romkit/commands_image.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "romkit/f000_area.h"
#include "romkit/image_build.h"
#include "romkit/image_desc.h"
#include "romkit/image_report.h"
#include "romkit/info_print.h"

namespace {

bool read_file(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The stream buffer throws on a read error (a directory, say) instead of
    // setting badbit.
    try {
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return false;
    }
    return !in.bad();
}

// "-" is standard output.
bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
    if (std::string_view(path) == "-")
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

}  // namespace

int romkit_cmd_build(int argc, char** argv) {
    const char* desc_path = nullptr;
    const char* out_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) out_path = argv[++i];
        else if (!desc_path && a.rfind("-", 0) != 0) desc_path = argv[i];
        else desc_path = nullptr, out_path = nullptr, i = argc;
    }
    if (!desc_path || !out_path) {
        std::fputs("romkit build: expected DESC.ini -o ROM (romkit build --help shows its usage)\n", stderr);
        return 2;
    }
    std::string text;
    if (!read_file(desc_path, text)) {
        std::fprintf(stderr, "romkit: cannot read %s\n", desc_path);
        return 1;
    }
    std::string error;
    auto desc = romkit::parse_desc(text, error);
    if (!desc) {
        std::fprintf(stderr, "romkit: %s: %s\n", desc_path, error.c_str());
        return 1;
    }
    std::vector<uint8_t> image;
    try {
        image = romkit::build_image(*desc);
    } catch (const romkit::BuildError& e) {
        std::fprintf(stderr, "romkit: %s: %s\n", desc_path, e.what());
        return 1;
    }
    if (!write_file(out_path, image)) {
        std::fprintf(stderr, "romkit: cannot write %s\n", out_path);
        return 1;
    }
    return 0;
}

int romkit_cmd_info(int argc, char** argv) {
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != 0)) {
        std::fputs("romkit info: expected ROM (romkit info --help shows its usage)\n", stderr);
        return 2;
    }
    std::string bytes;
    if (!read_file(argv[1], bytes)) {
        std::fprintf(stderr, "romkit: cannot read %s\n", argv[1]);
        return 1;
    }
    auto report = romkit::read_image_report(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!report.not_an_image.empty()) {
        std::fputs(romkit::format_not_an_image(report).c_str(), stdout);
        return 1;
    }
    std::fputs(romkit::format_image_report(report).c_str(), stdout);
    return 0;
}
