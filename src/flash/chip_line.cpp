/*
 * Rewrites the current screen row with the identified chip's name, or UNKNOWN in error colours
 * when the table names none.
 */
#include "console/console.h"
#include "flash/device_table.h"
#include "flash/flash.h"

void show_flash_name() {
    con_clear_row(screen_row);
    con_put_text(ATTR_NORMAL, "Flash Memory: ");
    const char* name = chip_name(chip_type, chip_variant);
    if (name != nullptr) {
        con_put_text(ATTR_VALUE, name);
    } else {
        con_put_text(ATTR_ERROR, "UNKNOWN");
    }
}
