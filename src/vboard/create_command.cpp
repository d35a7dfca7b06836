#include <cstdio>
#include <string_view>

#include "board/board_files.h"
#include "board/flash_chip.h"
#include "romkit/romkit.h"
#include "vboard/commands.h"

namespace vboard {

namespace {

constexpr uint32_t NO_CHIP_IMAGE_SIZE = 0x40000;

std::string option_value(const Words& words, size_t& i) {
    if (i + 1 >= words.size()) throw CommandError(words[i] + " needs a value");
    return words[++i];
}

void set(board::Settings& settings, const std::string& assignment) {
    size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == assignment.size())
        throw CommandError("--set takes key=value, not " + assignment);
    settings[assignment.substr(0, equals)] = assignment.substr(equals + 1);
}

}  // namespace

void create_command(const Words& words) {
    std::string dir, image_file;
    board::Settings settings = {{"chip", std::string(board::DEFAULT_PART)}, {"video", "colour"}, {"pace", "0"}};
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--chip") {
            settings["chip"] = option_value(words, i);
        } else if (words[i] == "--image") {
            image_file = option_value(words, i);
        } else if (words[i] == "--set") {
            set(settings, option_value(words, i));
        } else if (words[i].starts_with("-")) {
            throw CommandError("unknown option " + words[i]);
        } else if (dir.empty()) {
            dir = words[i];
        } else {
            throw CommandError("one board directory only");
        }
    }
    if (dir.empty()) throw CommandError("which directory?");
    if (settings["video"] == "color") settings["video"] = "colour";

    uint32_t size = NO_CHIP_IMAGE_SIZE;
    if (settings["chip"] != "none") {
        const board::PartInfo* part = board::find_part(settings["chip"]);
        if (!part) throw std::runtime_error("unknown part " + settings["chip"] + " (vboard parts lists them)");
        settings["chip"] = part->name;
        size = part->size;
    }
    std::vector<uint8_t> image = image_file.empty() ? romkit::sample_image(size) : board::read_file(image_file);
    board::create_board(dir, settings, image);
    std::printf("created %s: %s\n", dir.c_str(), board::read_boot_account(dir).c_str());
}

}  // namespace vboard
