/*
 * Decides whether an update can go on. With a ROM file it checks the size, compares the boot-block
 * copy that read_boot_block puts at the start of work_buffer with the file's last 16 KB, and reads
 * both area maps; without a file it reads only the chip's map. An unknown map ends the run with
 * EXIT_AREA_MAP, and a known file map goes on to the update limits.
 */
#include <algorithm>
#include <span>

#include "console/console.h"
#include "driver/exit_codes.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "image/image.h"
#include "image/image_layout.h"
#include "image/rom_readers.h"
#include "image/update_limits.h"

namespace {

// 0 when the two runs hold the same bytes, 1 otherwise.
uint16_t compare_runs(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end()) ? 0 : 1;
}

void compare_boot_blocks() {
    if (compare_runs({work_buffer, BOOT_BLOCK_SIZE}, {work_buffer + BOOT_BLOCK_SIZE, ROM_TAIL_SIZE}) == 0) return;
    run_flags |= FLAG_BOOTBLOCK_DIFFERS;
    con_put_text(ATTR_NORMAL, "Warnings ! BootBlock is different between flash and ");
    con_put_text(ATTR_NORMAL, rom_file_name);
    con_newline();
    if ((run_flags & FLAG_CHECK) != 0) {
        // The answer is given for the user; the keyboard is not read.
        con_put_text(ATTR_NORMAL, "Continue (Y/N) ");
        con_put_text(ATTR_NORMAL, "Y");
        con_newline();
    }
}

// combined is cleared first, so a missing block, or a block without a BBSN record, leaves the map
// as separate DMI and ESCD areas. Only the BBSS record decides whether the map is usable.
bool read_area_map(bool found, DecompBlock block, AreaMap& map) {
    map.combined = 0;
    if (!found) return false;
    const bool usable = parse_bbss_record(block, map);
    parse_bbsn_record(block, map);
    return usable;
}

bool read_chip_map() {
    DecompBlock block{work_buffer, DECOMP_BLOCK_SIZE};
    return read_area_map(locate_chip_decomp_block(block), block, flash_area_map);
}

bool read_file_map() {
    DecompBlock block{work_buffer + DECOMP_BLOCK_SIZE, DECOMP_BLOCK_SIZE};
    return read_area_map(locate_file_decomp_block(block), block, file_area_map);
}

}  // namespace

uint16_t check_image() {
    bool known = false;
    if ((run_flags & FLAG_ROM_FILE) != 0) {
        if (uint16_t refused = check_file_fits_chip(); refused != 0) return refused;
        read_boot_block(work_buffer);
        if (uint16_t failed =
                read_rom_tail(std::span<uint8_t, ROM_TAIL_SIZE>{work_buffer + BOOT_BLOCK_SIZE, ROM_TAIL_SIZE});
            failed != 0) {
            return failed;
        }
        // This must run before the maps are read, because their decompression blocks are copied
        // over the first 8 KB of work_buffer, where the boot-block copies sit.
        compare_boot_blocks();
        // Only the file's map decides; the chip's is kept for the DMI operations.
        read_chip_map();
        known = read_file_map();
    } else {
        known = read_chip_map();
    }
    if (!known) {
        con_newline();
        con_put_text(ATTR_NORMAL, "The Flash Area Map is unknown.");
        con_newline();
        con_put_text(ATTR_NORMAL, "Either not VORN's BIOS or incorrect BIOS kernal.");
        con_sync_cursor();
        return EXIT_AREA_MAP;
    }
    if ((run_flags & FLAG_ROM_FILE) != 0) return check_update_limits();
    return 0;
}
