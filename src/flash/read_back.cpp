/*
 * Checks the chip against the source after a write. compare_flash_region walks the region in
 * work-buffer-sized chunks, refilling work_buffer from the file unless the source is the buffer,
 * and stops at the first mismatch. verify_flash_region turns that result into a success line, a
 * failure line with the address and both bytes, or the end of the work on a short read.
 * compare_failures counts failed checks.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "console/console.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "flash/write_engine.h"
#include "machine/flash_bus.h"

uint16_t compare_failures = 0;

uint16_t compare_flash_region(uint32_t offset, uint32_t length, uint32_t* position, uint8_t* flash_byte,
                              uint8_t* expected_byte) {
    for (uint32_t p = 0; p < length; p += WORK_BUFFER_SIZE) {
        const uint32_t chunk = std::min(WORK_BUFFER_SIZE, length - p);
        if (!source_is_buffer && read_file_chunk(static_cast<uint16_t>(chunk)) != 0) return EXIT_FILE_READ;
        uint16_t at = 0;
        if (flash_compare(flash_size, offset + p, static_cast<uint16_t>(chunk), &at, flash_byte, expected_byte,
                          work_buffer) != 0) {
            *position = p + at;
            return 1;
        }
    }
    return 0;
}

uint16_t verify_flash_region(uint32_t offset, uint32_t length) {
    con_show_cursor();
    uint32_t position = 0;
    uint8_t flash_byte = 0;
    uint8_t expected_byte = 0;
    hook_open();
    const uint16_t result = compare_flash_region(offset, length, &position, &flash_byte, &expected_byte);
    hook_close();

    if (result == EXIT_FILE_READ) {
        // Without the file's bytes nothing can be said about the chip; never report success.
        report_short_read();
        end_flash_work(EXIT_FILE_READ);
    }
    if (result == 0) {
        con_sync_cursor();
        con_put_text(ATTR_NORMAL, "Flashed Successfully");
        con_newline();
        return 0;
    }

    char text[48];
    std::snprintf(text, sizeof text, "Address (%05lXh) -- Expected (", static_cast<unsigned long>(offset + position));
    con_put_text(ATTR_NORMAL, text);
    std::snprintf(text, sizeof text, "%02Xh", static_cast<unsigned>(expected_byte));
    con_put_text(ATTR_BRIGHT, text);
    con_put_text(ATTR_NORMAL, "), Real (");
    std::snprintf(text, sizeof text, "%02Xh", static_cast<unsigned>(flash_byte));
    con_put_text(ATTR_BRIGHT, text);
    con_put_char(ATTR_NORMAL, ')');
    con_newline();
    con_sync_cursor();
    con_report_error("Error !!! Data Compare Failure");
    // Held at UINT16_MAX rather than wrapping to 0.
    if (compare_failures < UINT16_MAX) ++compare_failures;
    return 1;
}
