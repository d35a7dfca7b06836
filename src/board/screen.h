#pragma once
// The board's display adapter: two 80 x 25 cell buffers (colour at B800h,
// mono at B000h), the video mode, the hardware cursor and its shape, and
// teletype output at the cursor.
#include <array>
#include <cstdint>
#include <string_view>

namespace board {

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_LINES = 25;
constexpr size_t SCREEN_BYTES = SCREEN_COLUMNS * SCREEN_LINES * 2;
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;

using ScreenCells = std::array<uint8_t, SCREEN_BYTES>;

struct HardwareCursor {
    uint8_t row = 0;
    uint8_t column = 0;
    uint8_t start = 6;  // scan lines; bit 5 of start hides the cursor
    uint8_t end = 7;
};

ScreenCells& colour_cells();
ScreenCells& mono_cells();
// The buffer the board's adapter shows: mono on a `video = mono` board.
ScreenCells& shown_cells();
bool mono_board();

HardwareCursor& hardware_cursor();
bool cursor_visible(const HardwareCursor& cursor);

// Blanks the shown buffer and homes the cursor.
void clear_shown_cells();
// Setting the text mode: clear, default cursor shape, and from now on the
// screen is what the terminal shows.
void set_text_mode();

// Text at the hardware cursor, as the video BIOS teletype shows it
// (a new line also returns the carriage, the bottom line scrolls).
void teletype(std::string_view text);

}  // namespace board
