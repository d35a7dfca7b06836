#pragma once
// Cells as host text: code page 437 to UTF-8, attributes to ANSI renditions.
#include <cstdint>
#include <string>

#include "board/screen.h"

namespace board {

// How attributes show: in colour, or (NO_COLOR, a mono board) only as
// bold for the bright bit and reverse video for a background.
enum class Palette { colour, marks };

Palette terminal_palette();

std::string cell_utf8(uint8_t code);
bool row_blank(const ScreenCells& cells, int row);
// The columns up to a row's last non-blank cell.
int row_length(const ScreenCells& cells, int row);
// A row's characters with its trailing blanks cut.
std::string row_text(const ScreenCells& cells, int row);
// Rows `first` to `last`, one line each.
std::string rows_text(const ScreenCells& cells, int first, int last);
// The first and last non-blank rows; false when the screen is blank.
bool used_rows(const ScreenCells& cells, int& first, int& last);

// The select-graphic-rendition sequence that sets `attribute`.
std::string rendition(uint8_t attribute, Palette palette);
// Columns `from` to `to` (not included) of a row with their renditions,
// ending with the rendition reset.
std::string cells_rendered(const ScreenCells& cells, int row, int from, int to, Palette palette);
// Rows 0 to the last non-blank one with their renditions, each line
// ending with the rendition reset.
std::string rows_rendered(const ScreenCells& cells, Palette palette);

}  // namespace board
