/*
 * Runs the build and info commands. build reads a description file, parses it with parse_desc,
 * turns it into image bytes with build_image, and writes them; BuildError from the builder becomes
 * exit code 1. info reads an image, gathers a report with read_image_report, and prints either the
 * report or the reason it is not an image.
 */
#include "romkit/commands_image.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "romkit/command_io.h"
#include "romkit/f000_area.h"
#include "romkit/image_build.h"
#include "romkit/image_desc.h"
#include "romkit/image_report.h"
#include "romkit/info_print.h"

namespace {}  // namespace

int romkit_cmd_build(int argc, char** argv) {
    const char* desc_path = nullptr;
    const char* out_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A second positional word, any other option, or -o without a value clears both paths and
        // ends the loop, so the usage message follows.
        if (a == "-o" && i + 1 < argc) out_path = argv[++i];
        else if (!desc_path && a.rfind("-", 0) != 0) desc_path = argv[i];
        else desc_path = nullptr, out_path = nullptr, i = argc;
    }
    if (!desc_path || !out_path) {
        std::fputs("romkit build: expected DESC.ini -o ROM (romkit build --help shows its usage)\n", stderr);
        return 2;
    }
    const auto bytes = romkit::read_input("build", desc_path);
    if (!bytes) return 1;
    const std::string text(bytes->begin(), bytes->end());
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
    if (!romkit::write_output(out_path, {image})) {
        std::fprintf(stderr, "romkit: cannot write %s\n", out_path);
        return 1;
    }
    return 0;
}

int romkit_cmd_info(int argc, char** argv) {
    // Exactly one argument is accepted; a lone "-" passes, but any other word beginning with "-"
    // counts as bad usage.
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != 0)) {
        std::fputs("romkit info: expected ROM (romkit info --help shows its usage)\n", stderr);
        return 2;
    }
    const auto bytes = romkit::read_input("info", argv[1]);
    if (!bytes) return 1;
    auto report = romkit::read_image_report(*bytes);
    // The explanation goes to standard output like a report, but the exit code is 1.
    if (!report.not_an_image.empty()) {
        std::fputs(romkit::format_not_an_image(report).c_str(), stdout);
        return 1;
    }
    std::fputs(romkit::format_image_report(report).c_str(), stdout);
    return 0;
}
