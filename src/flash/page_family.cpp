/*
 * Programs a page-write part one page at a time. Each page's last address is shown on one fixed
 * line, and work_buffer is refilled from the source when needed. A short read returns its code at
 * once.
 */
#include "console/console.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "flash/flash_families.h"
#include "flash/stream_steps.h"
#include "flash/write_engine.h"
#include "machine/flash_bus.h"

uint16_t write_page_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t) {
    const uint32_t page = part.step;
    const uint32_t end = offset + length;
    hook_open();
    con_clear_row(screen_row);
    con_clear_row(static_cast<int16_t>(screen_row + 1));
    const ConPosition start = console_here();
    uint32_t b = 0;
    for (uint32_t a = offset; a < end; a += page, b += page) {
        // Wraps at the buffer's end, which is when fetch_stream_chunk refills it from the file.
        b %= WORK_BUFFER_SIZE;
        console_go(start);
        con_clear_row(start.row);
        con_put_text(ATTR_NORMAL, "Programming    -- ");
        con_show_address(a + page - 1);
        if (const uint16_t code = fetch_stream_chunk(a, end, b)) {
            hook_close();
            return code;
        }
        // The page write replaces the whole page, so it needs no erase.
        page_program_sdp(flash_size, a, static_cast<uint16_t>(page), work_buffer + b);
    }
    hook_close();
    con_newline();
    return 0;
}
