#include "console/console.h"
#include "machine/platform.h"

namespace {

constexpr int KEY_ESCAPE = 27;
constexpr int KEY_EXTENDED = 0;

}  // namespace

void con_wait_escape() {
    for (;;) {
        int key = key_read();
        if (key == KEY_ESCAPE) return;
        // The second code of an extended key could be 27 and must not count.
        if (key == KEY_EXTENDED) key_read();
    }
}

void con_report_error(const char* text) {
    con_message_row(ERROR_MESSAGE_ROW, text);
    ConPosition behind = con_press_esc_line("To Continue");
    console_go(behind);
    con_sync_cursor();
    con_wait_escape();
}

uint16_t console_error(const char* message, uint16_t code) {
    con_put_text(ATTR_ERROR, message);
    con_newline();
    con_sync_cursor();
    return code;
}
