#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/board_files.h"
#include "board/flash_chip.h"
#include "vboard/commands.h"

namespace vboard {

namespace {

void expect_words(const Words& words, size_t count, const char* what) {
    if (words.size() != count) throw CommandError(std::string("expected ") + what);
}

void lock(const std::string& dir) {
    if (!board::is_board(dir)) throw std::runtime_error(dir + " is not a board (no board.ini)");
    if (std::string error = board::lock_board(dir); !error.empty()) throw std::runtime_error(error);
}

}  // namespace

void parts_command(const Words& words) {
    expect_words(words, 0, "no arguments");
    int width = 4;
    for (const board::PartInfo& part : board::all_parts()) width = std::max(width, int(std::strlen(part.name)));
    std::printf("%-*s  %-5s  %-4s  %s\n", width, "part", "id", "type", "size");
    for (const board::PartInfo& part : board::all_parts())
        std::printf("%-*s  %02X %02X  %02Xh   %4u KB\n", width, part.name, part.manufacturer, part.device, part.type,
                    unsigned(part.size / 1024));
}

void read_command(const Words& words) {
    if (words.size() != 3 || words[1] != "-o") throw CommandError("expected DIR -o FILE");
    lock(words[0]);
    std::string chip = board::read_regular_file(std::filesystem::path(words[0]) / "flash.bin");
    board::write_file_atomic(words[2], chip);
    std::printf("read %zu bytes into %s\n", chip.size(), words[2].c_str());
}

// As an external programmer would: the whole chip at once, the board off.
void program_command(const Words& words) {
    expect_words(words, 2, "DIR FILE");
    lock(words[0]);
    std::filesystem::path flash = std::filesystem::path(words[0]) / "flash.bin";
    std::vector<uint8_t> image = board::read_file(words[1]);
    // The part's size, so a damaged flash.bin of another size is rewritten whole.
    size_t chip_size = 0;
    if (std::string error = board::expected_flash_size(board::read_settings(words[0]), chip_size); !error.empty())
        throw std::runtime_error(error);
    if (chip_size == 0) chip_size = board::read_regular_file(flash).size();
    if (image.size() != chip_size)
        throw std::runtime_error(words[1] + " is " + std::to_string(image.size()) + " bytes; the chip holds " +
                                 std::to_string(chip_size));
    board::write_file_atomic(flash, image);
    std::printf("programmed %zu bytes from %s\n", image.size(), words[1].c_str());
}

void reset_command(const Words& words) {
    expect_words(words, 1, "DIR");
    if (!board::is_board(words[0])) throw std::runtime_error(words[0] + " is not a board (no board.ini)");
    if (std::string error = board::open_board(words[0]); !error.empty()) throw std::runtime_error(error);
    std::printf("%s\n", board::boot_and_keep_account().c_str());
}

}  // namespace vboard
