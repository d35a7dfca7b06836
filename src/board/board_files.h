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

// Opens an existing board: reads and checks board.ini, takes the lock, maps
// the files. Returns an error text, empty on success.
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

// The size flash.bin must have for the board's part: 0 when any chip size
// will do (no part answers). Returns why it cannot be told, or an empty text.
std::string expected_flash_size(const Settings& settings, size_t& size);

// True when `dir` holds something named board.ini (whether it can be read
// as one is read_settings' concern).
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
// Throws when board.ini is not a regular file or cannot be read.
Settings read_settings(const std::filesystem::path& dir);

// Why `file` is not a regular file ("... is a FIFO, not a regular file"),
// or an empty text. A missing file is no problem here.
std::string not_regular_problem(const std::filesystem::path& file);

// What is wrong with the chip, CMOS and shadow files of a board with these
// settings, one text per file ("flash.bin is 1000 bytes, not 262144").
std::vector<std::string> board_file_problems(const std::filesystem::path& dir, const Settings& settings);

// True while a process holds the board's lock.
bool board_in_use(const std::filesystem::path& dir);

// Replaces `file` in one step (a temporary beside it, then a rename), so a
// reader never sees it half written. Throws on failure.
void write_file_atomic(const std::filesystem::path& file, std::span<const uint8_t> bytes);
void write_file_atomic(const std::filesystem::path& file, std::string_view text);
// Reads a whole file; throws when it cannot be read.
std::vector<uint8_t> read_file(const std::filesystem::path& file);
// Reads a whole regular file; anything else (a FIFO, a device) is refused
// with a throw, without waiting for it.
std::string read_regular_file(const std::filesystem::path& file);

// The one-line account of the last boot, kept in boot.txt.
std::string boot_and_keep_account();
std::string read_boot_account(const std::filesystem::path& dir);

// The last line of last-run.txt while its run has not ended.
constexpr std::string_view RUN_NOT_ENDED = "running";

// Writes last-run.txt as `header` (whole lines) and RUN_NOT_ENDED, so a run
// that never reaches its end still tells that it started.
void begin_run_record(std::string_view header);
// Writes last-run.txt: the header, the recorded lines and `ending`.
void save_run_record(std::string_view ending);

}  // namespace board
