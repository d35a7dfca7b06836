/*
 * Keeps two text screens of character and attribute byte pairs, one behind segment B800h and one
 * behind B000h. A single hardware cursor is shared by both. The "video" setting chooses which
 * buffer is shown. teletype writes into the shown buffer at the cursor, wrapping and scrolling.
 * The terminal hooks are told of resets, scrolls and cursor moves.
 */
#include "board/screen.h"

#include <cstdio>

#include "board/board_files.h"
#include "board/screen_terminal.h"
#include "machine/platform.h"

namespace board {

namespace {

constexpr uint16_t COLOUR_SEGMENT = 0xB800;
constexpr uint16_t MONO_SEGMENT = 0xB000;

// Even bytes hold characters and odd bytes hold attributes; each cell starts as a blank with
// BLANK_ATTRIBUTE.
ScreenCells blank_cells() {
    ScreenCells cells{};
    for (size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = BLANK_ATTRIBUTE;
    }
    return cells;
}

ScreenCells colour_buffer = blank_cells();
ScreenCells mono_buffer = blank_cells();
HardwareCursor cursor;

// Moves every row up one and blanks the bottom row.
void scroll_up(ScreenCells& cells) {
    constexpr size_t row_bytes = SCREEN_COLUMNS * 2;
    std::copy(cells.begin() + row_bytes, cells.end(), cells.begin());
    for (size_t i = cells.size() - row_bytes; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = BLANK_ATTRIBUTE;
    }
}

// Scrolls only from the bottom row, where the cursor row then stays.
void new_line(ScreenCells& cells) {
    cursor.column = 0;
    if (cursor.row + 1 < SCREEN_LINES) {
        ++cursor.row;
        return;
    }
    terminal_screen_scrolling();
    scroll_up(cells);
}

}  // namespace

ScreenCells& colour_cells() { return colour_buffer; }
ScreenCells& mono_cells() { return mono_buffer; }
bool mono_board() { return setting("video") == "mono"; }
ScreenCells& shown_cells() { return mono_board() ? mono_buffer : colour_buffer; }
HardwareCursor& hardware_cursor() { return cursor; }
// Bit 5 of the cursor start register turns the cursor off.
bool cursor_visible(const HardwareCursor& c) { return (c.start & 0x20) == 0; }

void clear_shown_cells() {
    shown_cells() = blank_cells();
    cursor.row = 0;
    cursor.column = 0;
}

void set_text_mode() {
    clear_shown_cells();
    cursor.start = mono_board() ? 11 : 6;
    cursor.end = mono_board() ? 12 : 7;
    terminal_screen_reset();
}

// Writes only character bytes, so each cell's attribute stays as it was. A bell is dropped.
void teletype(std::string_view text) {
    ScreenCells& cells = shown_cells();
    for (char ch : text) {
        switch (ch) {
        case '\r': cursor.column = 0; break;
        case '\n': new_line(cells); break;
        case '\b':
            if (cursor.column > 0) --cursor.column;
            break;
        case '\a': break;
        case '\t':
            // Writes at least one space, so a tab at column 0 moves to 8 and a tab at column 3
            // moves to 8. A wrap to column 0 also ends the loop.
            do teletype(" ");
            while (cursor.column % 8 != 0);
            break;
        default:
            cells[size_t(cursor.row * SCREEN_COLUMNS + cursor.column) * 2] = uint8_t(ch);
            if (++cursor.column == SCREEN_COLUMNS) new_line(cells);
        }
    }
}

}  // namespace board

// Any segment other than the two screens goes to fault with the segment in hex.
std::span<uint8_t, 4000> video_memory(uint16_t segment) {
    if (segment == board::COLOUR_SEGMENT) return board::colour_cells();
    if (segment == board::MONO_SEGMENT) return board::mono_cells();
    char reason[64];
    std::snprintf(reason, sizeof reason, "no video memory at segment %04Xh", unsigned(segment));
    board::fault(reason);
}

void screen_clear() {
    board::clear_shown_cells();
    board::terminal_screen_reset();
}

void screen_gotoxy(int column, int row) {
    // As the text library does, a place off the screen is ignored.
    if (column < 1 || column > board::SCREEN_COLUMNS || row < 1 || row > board::SCREEN_LINES) return;
    // Arguments are 1-based, so (1, 1) puts the cursor at row 0, column 0.
    board::hardware_cursor().column = uint8_t(column - 1);
    board::hardware_cursor().row = uint8_t(row - 1);
    board::terminal_screen_cursor_moved();
}
