/*
 * Finds a board directory, reads its chip setting and flash.bin, and draws the image's regions as
 * text on standard output or as SVG. romkit works out the regions from the raw chip bytes through
 * its image report. The same title, giving directory, part and byte count, heads both outputs.
 */
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "board/board_files.h"
#include "romkit/image_map.h"
#include "romkit/image_report.h"
#include "romkit/map_render.h"
#include "vboard/commands.h"

namespace vboard {

// What lies where on the board's chip, drawn as romkit map draws an image.
void map_command(const Words& words) {
    std::optional<std::string> dir_word;
    std::string svg_file;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--svg") {
            if (i + 1 >= words.size()) throw CommandError("--svg needs a file");
            svg_file = words[++i];
        } else if (words[i].starts_with("-")) {
            throw CommandError("unknown option " + words[i]);
        } else if (!dir_word) {
            dir_word = words[i];
        } else {
            throw CommandError("one board directory only");
        }
    }
    // existing_board throws when the directory has no board.ini, before any file is read.
    const std::filesystem::path dir = existing_board(dir_word);
    const std::string chip_name = board::read_settings(dir)["chip"];
    const std::string bytes = board::read_regular_file(dir / "flash.bin");
    // Views the string's bytes without copying them, so bytes must stay alive while chip is used,
    // which it does until the function returns.
    const std::span<const uint8_t> chip(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const auto regions = romkit::image_regions(chip, romkit::read_image_report(chip));
    const uint32_t size = uint32_t(chip.size());
    const std::string title = "board " + dir.string() + ", " + chip_name + ": " + std::to_string(size) + " bytes";
    // When the SVG goes to standard output, write_output returns true and the text map is skipped
    // so the two never mix. An SVG written to a file still prints the text.
    if (!svg_file.empty() && write_output(svg_file, romkit::map_svg(regions, size, title))) return;
    std::printf("%s, one row per 64 KB, one cell per 1 KB\n", title.c_str());
    std::fputs(romkit::map_text(regions, size, romkit::colour_wanted()).c_str(), stdout);
}

}  // namespace vboard
