/*
 * RigBoard writes an image into its temporary directory as image.rom and runs vboard create on it,
 * giving a board in the "board" subdirectory. After that, run() starts board_rig with
 * PYRELOAD_BOARD naming that board, and vboard() runs further vboard commands against it. The free
 * functions split output into lines, format bytes and read steps the way the rig prints them, and
 * put the pre-boot bytes back under the SMBIOS structures boot wrote into a shadow copy.
 */
#include "board_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

#include "board/smbios_entry.h"

namespace firmware_test {

// dir_ is declared before image_, so the temporary directory already exists when create runs in
// the body.
RigBoard::RigBoard(const romkit::ImageDesc& desc, const std::string& chip, const std::vector<std::string>& settings)
    : image_(romkit::build_image(desc)) {
    create(chip, settings);
}

RigBoard::RigBoard(const std::vector<uint8_t>& image, const std::string& chip) : image_(image) { create(chip, {}); }

void RigBoard::create(const std::string& chip, const std::vector<std::string>& settings) {
    harness::write_bytes(dir_ / "image.rom", image_);
    std::vector<std::string> words = {"vboard", "create",  (dir_ / "board").string(),    "--chip",
                                      chip,     "--image", (dir_ / "image.rom").string()};
    for (const auto& setting : settings) {
        words.push_back("--set");
        words.push_back(setting);
    }
    const auto created = harness::run(words);
    // A failed create is recorded but not thrown, so the test goes on and later checks on the
    // board fail on their own.
    if (created.exit_code != 0) {
        ADD_FAILURE() << "vboard create failed: " << created.err;
    }
}

harness::RunResult RigBoard::run(const std::vector<std::string>& steps) const {
    std::vector<std::string> argv = {"board_rig"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return harness::run(argv, {{"PYRELOAD_BOARD", (dir_ / "board").string()}});
}

std::vector<std::string> RigBoard::lines(const std::vector<std::string>& steps) const {
    const auto result = run(steps);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return split_lines(result.out);
}

harness::RunResult RigBoard::vboard(const std::vector<std::string>& words) const {
    std::vector<std::string> argv = {"vboard"};
    // The word "DIR" stands for the board directory, so callers can write {"show", "DIR"}.
    for (const auto& word : words) argv.push_back(word == "DIR" ? (dir_ / "board").string() : word);
    return harness::run(argv);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string hex_byte(uint8_t value) {
    char text[4];
    // Upper-case, two digits, no suffix: 5Ah gives "5A", as the rig's output lines show bytes.
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string read_step(uint32_t phys) {
    char text[16];
    // Upper-case hex without leading zeros: 07FF0000h gives "r:7FF0000".
    std::snprintf(text, sizeof text, "r:%X", phys);
    return text;
}

bool undo_smbios(std::vector<uint8_t>& shadow, const std::vector<uint8_t>& before) {
    std::string why_not;
    const auto found = board::find_smbios(shadow, why_not);
    // Gives false when boot left no SMBIOS table or the two copies differ in size; shadow is left
    // untouched then.
    if (!found || before.size() != shadow.size()) return false;
    for (const auto& [address, length] : {std::pair<uint32_t, size_t>{board::SMBIOS_ENTRY_ADDRESS, found->entry.size()},
                                          {board::SMBIOS_TABLE_ADDRESS, found->table.size()}}) {
        // Addresses are physical in E0000h to FFFFFh, and index 0 of both vectors is E0000h; for
        // example an entry at F0000h is at index 10000h.
        const size_t at = address - 0xE0000;
        std::copy_n(before.begin() + at, length, shadow.begin() + at);
    }
    return true;
}

}  // namespace firmware_test
