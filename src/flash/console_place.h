#pragma once
// Remembering a console position and going back to it, as the progress
// layouts do for every sector, page and block.
#include "console/console.h"

inline ConPosition console_here() { return ConPosition{screen_row, screen_col}; }

inline void console_go(ConPosition place) {
    screen_row = place.row;
    screen_col = place.col;
}
