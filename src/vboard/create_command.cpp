/*
 * Parses the create command's words into a target directory, a chip, an optional image file and
 * setting overrides, then creates the board and prints its boot account. Settings start with the
 * default part, colour video and pace 0; --chip and --set both write into the same map. A chip of
 * "none" skips the part lookup and sizes the image by NO_CHIP_IMAGE_SIZE.
 */
#include <cstdio>
#include <string_view>

#include "board/board_files.h"
#include "board/flash_chip.h"
#include "romkit/romkit.h"
#include "vboard/commands.h"

namespace vboard {

namespace {

// 0x40000 is 256 KB, the image size when no part is chosen.
constexpr uint32_t NO_CHIP_IMAGE_SIZE = 0x40000;

std::string option_value(const Words& words, size_t& i) {
    if (i + 1 >= words.size()) throw CommandError(words[i] + " needs a value");
    return words[++i];
}

}  // namespace

void create_command(const Words& words) {
    std::optional<std::string> dir;
    std::string image_file;
    board::Settings settings = {{"chip", std::string(board::DEFAULT_PART)}, {"video", "colour"}, {"pace", "0"}};
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--chip") {
            settings["chip"] = option_value(words, i);
        } else if (words[i] == "--image") {
            image_file = option_value(words, i);
        } else if (words[i] == "--set") {
            assign_setting(settings, option_value(words, i));
        } else if (words[i].starts_with("-")) {
            throw CommandError("unknown option " + words[i]);
        } else if (!dir) {
            dir = words[i];
        } else {
            throw CommandError("one board directory only");
        }
    }

    uint32_t size = NO_CHIP_IMAGE_SIZE;
    if (settings["chip"] != "none") {
        const board::PartInfo& part = chosen_part(settings["chip"]);
        // Stores the name chosen_part resolved to, so a model or id pair such as "BF:B7" typed on
        // the command line is saved as the part's full name.
        settings["chip"] = part.name;
        size = part.size;
    }
    // Without --image, the sample image is built at the chip's size; an --image file goes to
    // create_board as read.
    std::vector<uint8_t> image = image_file.empty() ? romkit::sample_image(size) : board::read_file(image_file);
    const std::filesystem::path board = board_dir(dir);
    board::create_board(board, settings, image);
    std::printf("created %s: %s\n", board.c_str(), board::read_boot_account(board).c_str());
}

}  // namespace vboard
