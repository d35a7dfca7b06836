#pragma once
// The board directory: where it is, its settings, its mapped files, the
// lock, the record of the run, and board faults.
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace board {

constexpr uint32_t CMOS_SIZE = 128;
constexpr uint32_t SHADOW_SIZE = 0x20000;  // E0000h-FFFFFh

// Settings of board.ini ("key = value" lines).
using Settings = std::map<std::string, std::string>;

// Creates a board directory: board.ini from `settings`, flash.bin from
// `image` (exactly the part's size), cmos.bin, then boots it. The board
// stays open and locked by this process. Throws std::runtime_error with a
// one-line reason when the directory cannot become a board.
void create_board(const std::filesystem::path& dir, const Settings& settings, const std::vector<uint8_t>& image);

// Opens an existing board: reads board.ini, takes the lock, maps the files.
// Returns an error text, empty on success.
std::string open_board(const std::filesystem::path& dir);

const std::filesystem::path& board_directory();
std::string setting(std::string_view key, std::string_view fallback = "");
std::span<uint8_t> flash_bytes();
std::span<uint8_t> cmos_bytes();
std::span<uint8_t> shadow_bytes();

// One line for last-run.txt, written when the process ends.
void record(std::string_view line);

// Something real hardware would punish: reason on standard error, exit 120.
[[noreturn]] void fault(std::string_view reason);

// The part and chip size of a fresh board when nothing else is asked for.
constexpr std::string_view DEFAULT_PART = "SST SST39SF020";

// PYRELOAD_BOARD, or ${XDG_STATE_HOME:-$HOME/.local/state}/pyreload/board
// (an empty variable counts as unset). Throws when neither can be formed.
std::filesystem::path board_location();

// True when `dir` holds a board.ini.
bool is_board(const std::filesystem::path& dir);

// Creates `dir` as the default board (the default part with the built-in
// sample BIOS); the board stays open. Returns the line that tells so.
std::string create_default_board(const std::filesystem::path& dir);

// Takes the board's lock without mapping anything (for tools that replace
// whole files). Returns an error text, empty on success.
std::string lock_board(const std::filesystem::path& dir);

// board.ini as text and back; unknown lines are kept out.
Settings parse_settings(std::string_view text);
std::string format_settings(const Settings& settings);
Settings read_settings(const std::filesystem::path& dir);

// Replaces `file` in one step (a temporary beside it, then a rename), so a
// reader never sees it half written. Throws on failure.
void write_file_atomic(const std::filesystem::path& file, std::span<const uint8_t> bytes);
void write_file_atomic(const std::filesystem::path& file, std::string_view text);
// Reads a whole file; throws when it cannot be read.
std::vector<uint8_t> read_file(const std::filesystem::path& file);

// The one-line account of the last boot, kept in boot.txt.
std::string boot_and_keep_account();
std::string read_boot_account(const std::filesystem::path& dir);

// Writes last-run.txt: the recorded lines and `ending`.
void save_run_record(std::string_view ending);

}  // namespace board
