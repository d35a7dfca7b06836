/*
 * Writes the short-read message; returns EXIT_FILE_READ for callers to pass on.
 */
#include "console/console.h"
#include "flash/flash_families.h"

uint16_t report_short_read() {
    con_put_text(ATTR_NORMAL, "File Reading in Failure");
    con_newline();
    return EXIT_FILE_READ;
}
