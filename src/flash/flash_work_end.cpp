/*
 * Clears the remote lockout, syncs the cursor and ends the process with the given code.
 */
#include "console/console.h"
#include "flash/flash_families.h"
#include "machine/flash_bus.h"
#include "machine/platform.h"

void end_flash_work(uint16_t code) {
    remote_lockout_set(0);
    con_sync_cursor();
    end_process(code);
}
