/*
 * Shared steps of the small-sector families. stream_erase erases each sector and waits on it
 * behind a Block Erasing label. stream_program writes each non-FFh byte, refilling work_buffer
 * through fetch_stream_chunk when its running position wraps to 0. StreamCommands picks SST28 or
 * JEDEC commands for each erase and byte write.
 */
#include "flash/stream_steps.h"

#include <algorithm>

#include "console/console.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "flash/write_engine.h"
#include "machine/chip_address.h"
#include "machine/flash_bus.h"

namespace {

constexpr int16_t DOT_ROOM = 8;

void erase_sector(StreamCommands commands, uint32_t a) {
    if (commands == StreamCommands::sst28) sst28_erase_sector(flash_size, a);
    else jedec_sector_erase(flash_size, a);
}

void program_byte(StreamCommands commands, uint32_t a, uint8_t value) {
    if (commands == StreamCommands::sst28) sst28_program_byte(flash_size, a, value);
    else jedec_program_byte(flash_size, a, value);
}

}  // namespace

void stream_erase(uint32_t offset, uint32_t end, uint32_t sector, StreamCommands commands) {
    con_put_text(ATTR_NORMAL, "Block Erasing -- ");
    const ConPosition label_end = console_here();
    for (uint32_t a = offset; a < end; a += sector) {
        erase_sector(commands, a);
        // Dots of many sectors would run off the row; wipe them and start over.
        if (screen_col >= label_end.col + DOT_ROOM) {
            console_go(label_end);
            con_put_text(ATTR_BRIGHT, "                ");
            console_go(label_end);
        }
        wait_erase_done(chip_address(flash_size, a));
    }
    console_go(label_end);
    con_put_text(ATTR_BRIGHT, "Done            ");
    con_newline();
}

uint16_t fetch_stream_chunk(uint32_t a, uint32_t end, uint32_t b) {
    // Reads only when b has wrapped to 0 and the source is the file; a buffer source is read in
    // place.
    if (b != 0 || source_is_buffer) return 0;
    // The last chunk is cut to what is left, so with 100 bytes left it reads 100.
    const uint32_t chunk = std::min(WORK_BUFFER_SIZE, end - a);
    if (read_file_chunk(static_cast<uint16_t>(chunk)) != 0) return report_short_read();
    return 0;
}

uint16_t stream_program(uint32_t offset, uint32_t end, StreamCommands commands) {
    const ConPosition address_place = console_here();
    uint32_t b = 0;
    for (uint32_t a = offset; a < end; ++a, ++b) {
        b %= WORK_BUFFER_SIZE;
        console_go(address_place);
        con_show_address(a);
        if (const uint16_t code = fetch_stream_chunk(a, end, b)) return code;
        const uint8_t value = work_buffer[b];
        // FFh is skipped, since an erased byte already reads FFh.
        if (value != 0xFF) program_byte(commands, a, value);
    }
    return 0;
}
