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
// `image` (exactly the part's size), cmos.bin, then boots it.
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

}  // namespace board
