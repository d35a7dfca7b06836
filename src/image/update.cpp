/*
 * Carries out the update when the whole-chip path is not taken. The main and gap ranges are
 * written first, then the DMI and ESCD areas as the options choose, and the boot block last, only
 * when it differs. Writes from the file pass flags 0; writes from work_buffer pass
 * WRITE_FROM_BUFFER.
 */
#include <algorithm>

#include "console/console.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "image/area_map.h"
#include "image/combined_area.h"
#include "image/image.h"
#include "image/image_layout.h"
#include "image/update_steps.h"

namespace {

constexpr uint16_t FROM_FILE = 0;
constexpr int16_t PROGRESS_ROWS = 4;

// Puts the console back where a sequence of writes started and clears the
// rows their progress lines take, so each write shows over the last one.
void restart_progress(ConPosition at) {
    console_go(at);
    for (int16_t row = at.row; row < at.row + PROGRESS_ROWS; ++row) con_clear_row(row);
}

}  // namespace

void write_region(ChipRegion region, uint16_t flags) {
    if (region.length != 0) write_flash_region(region.offset, region.length, flags, 0);
}

void write_main_ranges() {
    const uint32_t coded_size = coded_image_size();
    const ConPosition at = console_here();
    std::fill_n(work_buffer, WORK_BUFFER_SIZE, 0xFF);
    // Eight 32 KB chunks of FFh cover the chip's lower 256 KB, and each chunk redraws over the
    // same progress rows.
    if (lower_half_blanked(coded_size)) {
        for (uint32_t i = 0; i < LOWER_HALF_CHUNKS; ++i) {
            restart_progress(at);
            write_region({i * BLANK_CHUNK, BLANK_CHUNK}, WRITE_FROM_BUFFER);
        }
    }
    write_region(main_region(), FROM_FILE);
    write_region(gap_region(), FROM_FILE);
}

void write_dmi_escd(bool dmi_from_file, bool escd_from_file) {
    const AreaMap& map = file_area_map;
    if (map.combined == 0) {
        // Split areas are written straight from the file only when chosen; an area that is not
        // chosen keeps the chip's copy.
        if (dmi_from_file) write_region({chip_offset(map.dmi_start), map.dmi_length}, FROM_FILE);
        if (escd_from_file) write_region({chip_offset(map.escd_start), map.escd_length}, FROM_FILE);
        return;
    }
    const ConPosition at = console_here();
    rebuild_combined_area(dmi_from_file, escd_from_file);
    const uint32_t start = chip_offset(map.dmi_start);
    // The rebuilt pages fill at most one buffer. The buffer is then refilled with FFh, so any part
    // of a combined area longer than work_buffer is written as FFh.
    const uint32_t first = std::min(map.dmi_length, WORK_BUFFER_SIZE);
    write_region({start, first}, WRITE_FROM_BUFFER);
    std::fill_n(work_buffer, WORK_BUFFER_SIZE, 0xFF);
    if (map.dmi_length > WORK_BUFFER_SIZE) {
        restart_progress(at);
        write_region({start + WORK_BUFFER_SIZE, map.dmi_length - WORK_BUFFER_SIZE}, WRITE_FROM_BUFFER);
    }
}

void write_boot_block() {
    con_hide_cursor();
    write_region({chip_offset(file_area_map.bootblock_start), BOOT_BLOCK_SIZE}, FROM_FILE);
    con_show_cursor();
}

void run_update() {
    if (takes_whole_chip_path()) {
        update_whole_chip();
        return;
    }
    write_main_ranges();
    write_dmi_escd((run_flags & FLAG_CDMI) != 0, (run_flags & FLAG_CESCD) != 0);
    if ((run_flags & FLAG_BOOTBLOCK_DIFFERS) != 0) write_boot_block();
}
