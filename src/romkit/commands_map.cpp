/*
 * Runs the map command. It reads the image and derives its regions with image_regions from the
 * image and its read_image_report. It then optionally writes them as an SVG with map_svg, and
 * prints a text map with map_text. The title, the path and the byte count, is shared by both
 * renderings.
 */
#include "romkit/commands_map.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "romkit/command_io.h"
#include "romkit/image_map.h"
#include "romkit/image_report.h"
#include "romkit/map_render.h"

namespace {

constexpr const char* USAGE = "romkit map: expected ROM [--svg FILE] (romkit map --help shows its usage)\n";

}  // namespace

int romkit_cmd_map(int argc, char** argv) {
    const char* image_path = nullptr;
    const char* svg_path = nullptr;
    // A second --svg, a second image path, or an unknown option clears image_path and ends the
    // loop, so usage is printed.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--svg" && i + 1 < argc && !svg_path) svg_path = argv[++i];
        else if (!image_path && (!word.starts_with("-") || word == "-")) image_path = argv[i];
        else image_path = nullptr, i = argc;
    }
    if (!image_path) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const auto bytes = romkit::read_input("map", image_path);
    if (!bytes) return 1;
    const std::span<const uint8_t> image(*bytes);
    const auto regions = romkit::image_regions(image, romkit::read_image_report(image));
    const uint32_t size = uint32_t(image.size());
    const std::string title = std::string(image_path) + ": " + std::to_string(size) + " bytes";
    if (svg_path && !romkit::write_output(svg_path, romkit::map_svg(regions, size, title))) {
        std::fprintf(stderr, "romkit: cannot write %s\n", svg_path);
        return 1;
    }
    // When the SVG went to standard output, the text map is left out so that it does not mix into
    // the SVG.
    if (svg_path && std::string_view(svg_path) == "-") return 0;
    std::printf("%s, one row per 64 KB, one cell per 1 KB\n", title.c_str());
    std::fputs(romkit::map_text(regions, size, romkit::colour_wanted()).c_str(), stdout);
    return 0;
}
