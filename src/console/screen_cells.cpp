#include "console/console.h"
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

// The first five upper-case hex digits of the address, zero-padded to five.
void five_hex_digits(uint32_t address, char* digits) {
    int shift = 4 * (ADDRESS_DIGITS - 1);
    while (shift < 28 && (address >> (shift + 4)) != 0) shift += 4;
    for (int i = 0; i < ADDRESS_DIGITS; ++i, shift -= 4) digits[i] = "0123456789ABCDEF"[(address >> shift) & 0xF];
    digits[ADDRESS_DIGITS] = '\0';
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

void con_show_address(uint32_t address) {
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
