/*
 * Reads the ROM file in work_buffer-sized pieces, either into work_buffer itself or through it
 * into a larger buffer.
 */
#include <algorithm>
#include <cstdio>

#include "driver/run_state.h"
#include "flash/flash.h"
#include "flash/flash_families.h"
#include "machine/flash_bus.h"

uint16_t read_file_chunk(uint16_t count) {
    // A count beyond the buffer would overrun it; it reads as a failed read.
    if (count > WORK_BUFFER_SIZE) return 1;
    hook_close();
    const size_t got = std::fread(work_buffer, 1, count, rom_file);
    hook_open();
    return got < count ? 1 : 0;
}

// Leaves the bracket as it is, for the caller to close around the call; a zero length reads
// nothing and returns 0.
uint16_t read_file_into(uint8_t* destination, uint32_t length) {
    for (uint32_t p = 0; p < length; p += WORK_BUFFER_SIZE) {
        const uint32_t chunk = std::min(WORK_BUFFER_SIZE, length - p);
        if (std::fread(work_buffer, 1, chunk, rom_file) < chunk) return report_short_read();
        std::copy_n(work_buffer, chunk, destination + p);
    }
    return 0;
}
