#pragma once
// The commands of vboard. Each takes the words after its name, writes its
// report to standard output and throws CommandError or
// std::runtime_error with a one-line reason.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/board_files.h"
#include "board/flash_chip.h"

namespace vboard {

using Words = std::vector<std::string>;

// A command line that does not say what to do.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void create_command(const Words& words);
void show_command(const Words& words);
void set_command(const Words& words);
void unset_command(const Words& words);
void parts_command(const Words& words);
void read_command(const Words& words);
void program_command(const Words& words);
void reset_command(const Words& words);
void screen_command(const Words& words);
void smbios_command(const Words& words);
void map_command(const Words& words);
void rehearse_command(const Words& words);

// The words that are not options, and FILE of "-o FILE"; any other option
// is refused.
struct Operands {
    Words words;
    std::optional<std::string> output;
};
Operands operands_and_output(const Words& words);

// Refuses a word that looks like an option ("-" alone is a file name).
void refuse_options(const Words& words);

std::optional<std::string> optional_word(const Words& words, size_t index);

// Writes `bytes` into `file` in one step, or to standard output when `file`
// is "-"; true in that case, so the command adds no report to the data.
bool write_output(const std::string& file, std::span<const uint8_t> bytes);
bool write_output(const std::string& file, std::string_view text);

// Applies "key=value" to `settings`, as `create --set` and `set` take it.
void assign_setting(board::Settings& settings, const std::string& assignment);

// The board part a name given on the command line means: a name as
// `pyreload /DEV` or `vboard parts` prints it, a model alone ("39SF040"),
// or the id pair ("BF:B7"); letter case does not matter.
const board::PartInfo& chosen_part(const std::string& name);

// `dir` when the command line names one; otherwise the board pyreload itself
// uses: PYRELOAD_BOARD, or the default location under the user's state
// directory (board::board_location).
std::filesystem::path board_dir(const std::optional<std::string>& dir);

// As board_dir, for commands that need a board already there: throws
// std::runtime_error when the directory holds none.
std::filesystem::path existing_board(const std::optional<std::string>& dir);

}  // namespace vboard
