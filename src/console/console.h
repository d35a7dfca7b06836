#pragma once
// The 80 x 25 cell screen: position, attributes, messages, progress, error box.
#include <cstdint>

constexpr uint8_t ATTR_NORMAL = 0x07;
constexpr uint8_t ATTR_BRIGHT = 0x0F;
constexpr uint8_t ATTR_VALUE = 0x17;
constexpr uint8_t ATTR_ERROR = 0x47;

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;
constexpr int LEFT_MARGIN = 3;
constexpr int ERROR_MESSAGE_ROW = 22;
constexpr int ESC_PROMPT_ROW = 24;

extern int16_t screen_row;
extern int16_t screen_col;

// Video segment chosen by the start-up checks (B800h colour, B000h mono).
void con_set_video_segment(uint16_t segment);

struct ConPosition {
    int16_t row;
    int16_t col;
};

// Remembering a console position and going back to it, as the progress
// layouts and the message rows do.
inline ConPosition console_here() { return ConPosition{screen_row, screen_col}; }

inline void console_go(ConPosition place) {
    screen_row = place.row;
    screen_col = place.col;
}

void con_clear_screen();
void con_put_text(uint8_t attr, const char* text);
void con_put_char(uint8_t attr, char ch);
void con_advance();
void con_newline();
void con_clear_row(int16_t row);
void con_message_row(int16_t row, const char* text);
ConPosition con_press_esc_line(const char* text);
void con_report_error(const char* text);
// Writes `message` in the error colour on a line of its own; returns `code`.
uint16_t console_error(const char* message, uint16_t code);
void con_wait_escape();
void con_show_address(uint32_t address);
void con_progress_dot(uint16_t step);
void con_sync_cursor();
void con_hide_cursor();
void con_show_cursor();
