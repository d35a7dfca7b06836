/*
 * Turns the screen's cell buffer, a character byte and an attribute byte per cell in row order,
 * into host text. Characters go through a 256-entry code page table to code points and are written
 * as UTF-8, and attributes become ANSI select-graphic-rendition sequences. The row helpers count a
 * space or a zero byte as blank, so trailing blanks and blank rows drop out of plain text. The
 * rendering functions emit a rendition only where the attribute changes and reset it at the end.
 */
#include "board/screen_render.h"

#include <array>
#include <cstdlib>

namespace board {

namespace {

// clang-format off
constexpr std::array<char32_t, 256> CODE_PAGE_437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// Adapter colour numbers (blue first) to ANSI colour numbers (red first).
constexpr std::array<int, 8> ANSI_COLOUR = {0, 4, 2, 6, 1, 5, 3, 7};

// Writes one, two or three bytes by the code point's size; for example 0x00E9 gives 0xC3 (0xC0 |
// 0xE9 >> 6) and then 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A zero character byte counts as blank just as a space does, for row lengths and for blank rows.
bool blank_code(uint8_t code) { return code == ' ' || code == 0; }

}  // namespace

Palette terminal_palette() {
    const char* no_color = std::getenv("NO_COLOR");
    // Only a non-empty NO_COLOR turns colour off; an unset or empty one leaves colour on unless
    // the board is mono.
    if ((no_color && *no_color) || mono_board()) return Palette::marks;
    return Palette::colour;
}

std::string cell_utf8(uint8_t code) {
    std::string out;
    append_utf8(out, CODE_PAGE_437[code]);
    return out;
}

bool row_blank(const ScreenCells& cells, int row) {
    // The character byte of a cell sits at the even offset (row * 80 + column) * 2, and its
    // attribute byte follows it.
    for (int column = 0; column < SCREEN_COLUMNS; ++column)
        if (!blank_code(cells[size_t(row * SCREEN_COLUMNS + column) * 2])) return false;
    return true;
}

int row_length(const ScreenCells& cells, int row) {
    int length = SCREEN_COLUMNS;
    while (length > 0 && blank_code(cells[size_t(row * SCREEN_COLUMNS + length - 1) * 2])) --length;
    return length;
}

std::string row_text(const ScreenCells& cells, int row) {
    int length = row_length(cells, row);
    std::string text;
    for (int column = 0; column < length; ++column)
        append_utf8(text, CODE_PAGE_437[cells[size_t(row * SCREEN_COLUMNS + column) * 2]]);
    return text;
}

std::string rows_text(const ScreenCells& cells, int first, int last) {
    std::string text;
    for (int row = first; row <= last; ++row) text += row_text(cells, row) + "\n";
    return text;
}

bool used_rows(const ScreenCells& cells, int& first, int& last) {
    first = 0;
    while (first < SCREEN_LINES && row_blank(cells, first)) ++first;
    // On a blank screen `last` is left as the caller set it, which is -1 at every call site shown,
    // so their row loops do nothing.
    if (first == SCREEN_LINES) return false;
    last = SCREEN_LINES - 1;
    while (row_blank(cells, last)) --last;
    return true;
}

// Example: attribute 0x1E has foreground 0xE (bright) and background 1, giving "\x1b[0;93;44m" in
// colour and "\x1b[0;1;7m" as marks. The leading 0 clears whatever rendition came before.
std::string rendition(uint8_t attribute, Palette palette) {
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    bool blink = attribute & 0x80;
    std::string sgr = "\x1b[0";
    if (palette == Palette::marks) {
        if (foreground & 0x08) sgr += ";1";
        if (background != 0) sgr += ";7";
    } else if (background == 0 && (foreground & 0x07) == 7) {
        // Grey and white on black keep the terminal's own colours, so
        // ordinary text reads well on a light terminal too.
        if (foreground & 0x08) sgr += ";1";
    } else {
        int base = (foreground & 0x08) ? 90 : 30;
        sgr += ";" + std::to_string(base + ANSI_COLOUR[foreground & 0x07]);
        if (background != 0) sgr += ";" + std::to_string(40 + ANSI_COLOUR[background]);
    }
    if (blink) sgr += ";5";
    return sgr + "m";
}

std::string cells_rendered(const ScreenCells& cells, int row, int from, int to, Palette palette) {
    std::string out;
    // Because no attribute equals -1, the first cell always gets its rendition.
    int current = -1;
    for (int column = from; column < to; ++column) {
        size_t at = size_t(row * SCREEN_COLUMNS + column) * 2;
        if (cells[at + 1] != current) {
            current = cells[at + 1];
            out += rendition(uint8_t(current), palette);
        }
        out += cell_utf8(cells[at]);
    }
    return out + "\x1b[0m";
}

std::string rows_rendered(const ScreenCells& cells, Palette palette) {
    int first = 0, last = -1;
    used_rows(cells, first, last);
    std::string out;
    // Starts at row 0 rather than `first`, so leading blank rows are kept, and each row is
    // rendered across all 80 columns, trailing blanks included.
    for (int row = 0; row <= last; ++row) out += cells_rendered(cells, row, 0, SCREEN_COLUMNS, palette) + "\n";
    return out;
}

}  // namespace board
