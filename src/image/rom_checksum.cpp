/*
 * Prints the 16-bit byte sum of the whole ROM file as four hex digits, summed through work_buffer
 * one buffer at a time. The sum wraps, so 258 bytes of FFh give 00FEh.
 */
#include <algorithm>
#include <cstdio>

#include "console/console.h"
#include "driver/run_state.h"
#include "image/image.h"

void show_rom_checksum() {
    std::fseek(rom_file, 0, SEEK_SET);
    uint16_t sum = 0;
    for (uint32_t offset = 0; offset < rom_file_size; offset += WORK_BUFFER_SIZE) {
        const uint32_t count = std::min(WORK_BUFFER_SIZE, rom_file_size - offset);
        // A short read prints its message and returns before any checksum is shown.
        if (std::fread(work_buffer, 1, count, rom_file) < count) {
            con_put_text(ATTR_NORMAL, "File Reading in Failure");
            con_newline();
            return;
        }
        for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + work_buffer[i]);
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(sum));
    // The checksum line starts at the left edge, not at the usual margin.
    screen_col = 0;
    con_put_text(ATTR_NORMAL, "Checksum of ");
    con_put_text(ATTR_NORMAL, rom_file_name);
    con_put_text(ATTR_NORMAL, ": ");
    con_put_text(ATTR_VALUE, digits);
    con_newline();
}
