#include "console/console.h"

#include <cstring>

#include "machine/platform.h"

int16_t screen_row = 0;
int16_t screen_col = 0;

namespace {

constexpr uint16_t COLOUR_SEGMENT = 0xB800;
constexpr int16_t LAST_COLUMN = SCREEN_COLS - 1;

uint16_t video_segment = COLOUR_SEGMENT;

// The position has no bound; a cell outside the screen is dropped instead of
// landing outside the buffer. A column past 79 lands where the hardware puts
// it, at the start of the next row.
void write_cell(int16_t row, int16_t col, uint8_t attr, char ch) {
    int32_t cell = int32_t{row} * SCREEN_COLS + col;
    if (cell < 0 || cell >= SCREEN_ROWS * SCREEN_COLS) return;
    auto memory = video_memory(video_segment);
    memory[static_cast<size_t>(cell) * 2] = static_cast<uint8_t>(ch);
    memory[static_cast<size_t>(cell) * 2 + 1] = attr;
}

constexpr int ADDRESS_DIGITS = 5;
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// How far the last of the five digits shown for the address lies from bit 0:
// a longer address shows its first five digits.
int last_digit_shift(uint32_t address) {
    int shift = 0;
    while (shift < 12 && (address >> (shift + 4 * ADDRESS_DIGITS)) != 0) shift += 4;
    return shift;
}

// The first five upper-case hex digits of the address, zero-padded to five.
void five_hex_digits(uint32_t address, char* digits) {
    int shift = last_digit_shift(address) + 4 * (ADDRESS_DIGITS - 1);
    for (int i = 0; i < ADDRESS_DIGITS; ++i, shift -= 4) digits[i] = HEX_DIGITS[(address >> shift) & 0xF];
    digits[ADDRESS_DIGITS] = '\0';
}

// The progress address as last shown, for the next address of the range:
// while the position, the first four digits and their cells stay as they
// were, only the last digit's cell needs writing.
struct ShownAddress {
    uint32_t high = UINT32_MAX;  // the address without its shown last digit and below; none
    int shift = 0;               // where its shown last digit lies
    int16_t row = 0;
    int16_t col = 0;
    uint16_t segment = 0;
    uint8_t* cells = nullptr;  // the first digit's cell in video memory
    uint64_t leading = 0;      // the first four cells, characters and attributes
};
ShownAddress shown_address;

// Only an address shown on one row is remembered: there its cells follow
// one another.
void remember_shown_address(uint32_t address) {
    ShownAddress& last = shown_address;
    last.high = UINT32_MAX;
    const int32_t cell = int32_t{screen_row} * SCREEN_COLS + screen_col;
    const bool one_row = screen_col + ADDRESS_DIGITS - 1 <= LAST_COLUMN;
    if (!one_row || cell < 0 || cell + ADDRESS_DIGITS > SCREEN_ROWS * SCREEN_COLS) return;
    last.cells = &video_memory(video_segment)[static_cast<size_t>(cell) * 2];
    std::memcpy(&last.leading, last.cells, sizeof last.leading);
    last.row = screen_row;
    last.col = screen_col;
    last.segment = video_segment;
    last.shift = last_digit_shift(address);
    last.high = address >> (last.shift + 4);
}

// Where con_advance moves a position.
void step_position(int16_t& row, int16_t& col) {
    if (col < LAST_COLUMN) {
        ++col;
        return;
    }
    if (row < INT16_MAX) ++row;
    col = LEFT_MARGIN;
}

}  // namespace

void con_set_video_segment(uint16_t segment) { video_segment = segment; }

void con_clear_screen() {
    for (int16_t row = 0; row < SCREEN_ROWS; ++row) con_clear_row(row);
    screen_clear();
}

void con_put_char(uint8_t attr, char ch) { write_cell(screen_row, screen_col, attr, ch); }

void con_put_text(uint8_t attr, const char* text) {
    for (; *text != '\0'; ++text) {
        con_put_char(attr, *text);
        con_advance();
    }
}

void con_advance() { step_position(screen_row, screen_col); }

void con_newline() {
    // Saturates rather than wrapping back onto the visible rows.
    if (screen_row < INT16_MAX) ++screen_row;
    screen_col = LEFT_MARGIN;
}

void con_clear_row(int16_t row) {
    for (int16_t col = 0; col < SCREEN_COLS; ++col) write_cell(row, col, ATTR_NORMAL, ' ');
}

void con_message_row(int16_t row, const char* text) {
    ConPosition saved = console_here();
    con_clear_row(row);
    console_go({row, LEFT_MARGIN});
    con_put_text(ATTR_BRIGHT, text);
    console_go(saved);
}

ConPosition con_press_esc_line(const char* text) {
    ConPosition saved = console_here();
    con_clear_row(ESC_PROMPT_ROW);
    console_go({ESC_PROMPT_ROW, LEFT_MARGIN});
    con_put_text(ATTR_NORMAL, "Press ");
    con_put_text(ATTR_BRIGHT, "ESC ");
    con_put_text(ATTR_NORMAL, text);
    ConPosition behind = console_here();
    console_go(saved);
    return behind;
}

namespace {

// Out of line, so that the next address's one compare costs no frame.
__attribute__((noinline)) void show_whole_address(uint32_t address) {
    char digits[ADDRESS_DIGITS + 1];
    five_hex_digits(address, digits);
    // Called for every address of a range, where mostly the last digit
    // changes: only the cells that differ are written, the cursor stays.
    int16_t row = screen_row;
    int16_t col = screen_col;
    for (int i = 0; i < ADDRESS_DIGITS; ++i, step_position(row, col)) {
        const int32_t cell = int32_t{row} * SCREEN_COLS + col;
        if (cell < 0 || cell >= SCREEN_ROWS * SCREEN_COLS) continue;
        auto memory = video_memory(video_segment);
        uint8_t* shown = &memory[static_cast<size_t>(cell) * 2];
        if (shown[0] != static_cast<uint8_t>(digits[i]) || shown[1] != ATTR_BRIGHT) {
            write_cell(row, col, ATTR_BRIGHT, digits[i]);
        }
    }
    remember_shown_address(address);
}

}  // namespace

void con_show_address(uint32_t address) {
    ShownAddress& last = shown_address;
    // The same digits above the last one put it at the same place: the
    // leading digit, which sets that place, is among them.
    const bool same_place = screen_row == last.row && screen_col == last.col && video_segment == last.segment;
    if (address >> (last.shift + 4) == last.high && same_place) {
        uint64_t leading;
        std::memcpy(&leading, last.cells, sizeof leading);
        if (leading == last.leading) {
            last.cells[2 * (ADDRESS_DIGITS - 1)] = static_cast<uint8_t>(HEX_DIGITS[(address >> last.shift) & 0xF]);
            last.cells[2 * (ADDRESS_DIGITS - 1) + 1] = ATTR_BRIGHT;
            return;
        }
    }
    show_whole_address(address);
}

void con_progress_dot(uint16_t step) {
    if (step % 16 < 8) {
        ++screen_col;
        con_put_char(ATTR_BRIGHT, '.');
    } else {
        con_put_char(ATTR_NORMAL, ' ');
        --screen_col;
    }
}
