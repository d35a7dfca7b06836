/*
 * Shows a message in the error attribute, then returns the given code.
 */
#include "console/console.h"
#include "driver/exit_codes.h"

uint16_t console_error(const char* message, uint16_t code) {
    con_put_text(ATTR_ERROR, message);
    con_newline();
    con_sync_cursor();
    return code;
}
