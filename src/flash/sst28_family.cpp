#include "console/console.h"
#include "flash/flash_families.h"
#include "flash/stream_steps.h"
#include "machine/flash_bus.h"

uint16_t write_sst28_family(uint32_t offset, uint32_t length, uint16_t no_erase) {
    constexpr uint32_t SECTOR = 256;
    const uint32_t end = offset + length;
    hook_open();
    sst28_reset();
    sst28_unprotect();
    if (no_erase == 0) stream_erase(offset, end, SECTOR, StreamCommands::sst28);
    con_put_text(ATTR_NORMAL, "Programming   -- ");
    const uint16_t code = stream_program(offset, end, StreamCommands::sst28);
    // The part goes back under protection even when a short read stopped the work.
    sst28_protect();
    sst28_reset();
    refresh_delay();
    hook_close();
    if (code != 0) return code;
    con_newline();
    return 0;
}
