/*
 * Implements the vboard commands that touch the flash chip: list known parts, copy flash.bin out,
 * overwrite it whole, and reset the board. Malformed words throw CommandError. Read and program
 * take the board lock before touching flash.bin. Board-library errors come back as strings and are
 * rethrown as std::runtime_error.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/board_files.h"
#include "board/flash_chip.h"
#include "vboard/commands.h"

namespace vboard {

namespace {

void lock(const std::filesystem::path& dir) {
    // An empty string from lock_board means the lock was taken; any text is the failure message.
    if (std::string error = board::lock_board(dir); !error.empty()) throw std::runtime_error(error);
}

}  // namespace

void parts_command(const Words& words) {
    if (!words.empty()) throw CommandError("takes no arguments");
    int width = 4;
    // The name column is as wide as the longest part name, with a minimum of 4 for the "part"
    // heading.
    for (const board::PartInfo& part : board::all_parts()) width = std::max(width, int(std::strlen(part.name)));
    std::printf("%-*s  %-5s  %-4s  %s\n", width, "part", "id", "type", "size");
    for (const board::PartInfo& part : board::all_parts())
        std::printf("%-*s  %02X %02X  %02Xh   %4u KB\n", width, part.name, part.manufacturer, part.device, part.type,
                    unsigned(part.size / 1024));
}

void read_command(const Words& words) {
    const Operands operands = operands_and_output(words);
    // Accepts one optional DIR and requires -o FILE. A second positional word or a missing -o is
    // misuse.
    if (operands.words.size() > 1 || !operands.output) throw CommandError("expected [DIR] -o FILE");
    const std::filesystem::path dir = existing_board(optional_word(operands.words, 0));
    lock(dir);
    const std::string chip = board::read_regular_file(dir / "flash.bin");
    if (write_output(*operands.output, chip)) return;
    std::printf("read %zu bytes into %s\n", chip.size(), operands.output->c_str());
}

// As an external programmer would: the whole chip at once, the board off.
void program_command(const Words& words) {
    refuse_options(words);
    if (words.empty() || words.size() > 2) throw CommandError("expected [DIR] FILE");
    // With two words the first is DIR. With one word, that word is FILE and the default board is
    // used.
    const std::filesystem::path dir = existing_board(words.size() == 2 ? optional_word(words, 0) : std::nullopt);
    const std::string& file = words.back();
    lock(dir);
    const std::filesystem::path flash = dir / "flash.bin";
    std::vector<uint8_t> image = board::read_file(file);
    // The part's size, so a damaged flash.bin of another size is rewritten whole.
    size_t chip_size = 0;
    if (std::string error = board::expected_flash_size(board::read_settings(dir), chip_size); !error.empty())
        throw std::runtime_error(error);
    // A size of 0 from expected_flash_size makes the current flash.bin's length the size to match.
    if (chip_size == 0) chip_size = board::read_regular_file(flash).size();
    // A file of the wrong size, such as 256 KB for a 512 KB part, is refused before anything is
    // written.
    if (image.size() != chip_size)
        throw std::runtime_error(file + " is " + std::to_string(image.size()) + " bytes; the chip holds " +
                                 std::to_string(chip_size));
    board::write_file_atomic(flash, image);
    std::printf("programmed %zu bytes from %s\n", image.size(), file.c_str());
}

void reset_command(const Words& words) {
    refuse_options(words);
    if (words.size() > 1) throw CommandError("expected [DIR]");
    const std::filesystem::path dir = existing_board(optional_word(words, 0));
    // The board is opened before booting, and the text boot_and_keep_account returns is printed as
    // is.
    if (std::string error = board::open_board(dir); !error.empty()) throw std::runtime_error(error);
    std::printf("%s\n", board::boot_and_keep_account().c_str());
}

}  // namespace vboard
