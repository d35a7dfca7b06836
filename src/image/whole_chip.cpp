/*
 * Updates a chip that must be erased whole. The DMI and ESCD areas, either one combined area or
 * both apart, are copied from the chip into heap blocks, and then the chip is erased. The saved
 * bytes are written back through work_buffer, after which the usual main, area and boot-block
 * steps run.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "console/console.h"
#include "driver/exit_codes.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "image/area_map.h"
#include "image/update_steps.h"
#include "machine/flash_bus.h"
#include "machine/platform.h"

namespace {

struct SavedArea {
    uint32_t start = 0;
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes;
};

// Nothing has been written yet when a save block cannot be had, so the run ends untouched.
[[noreturn]] void refuse_for_memory() {
    con_put_text(ATTR_ERROR, "Error !!! Insufficient memory.");
    con_newline();
    remote_lockout_set(0);
    con_sync_cursor();
    end_process(EXIT_NO_MEMORY);
}

SavedArea allocate_save_block(uint32_t start, uint32_t length) {
    SavedArea area{start, length, std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[length])};
    if (area.bytes == nullptr) refuse_for_memory();
    return area;
}

void copy_from_chip(SavedArea& area) {
    hook_open();
    flash_read(area.bytes.get(), flash_size, chip_offset(area.start), area.length);
    hook_close();
}

// Sized by the limits checked before the update, a saved area fits work_buffer.
void write_back(const SavedArea& area) {
    std::copy_n(area.bytes.get(), area.length, work_buffer);
    write_region({chip_offset(area.start), area.length}, WRITE_FROM_BUFFER);
}

void erase_whole_chip() {
    hook_open();
    con_put_text(ATTR_NORMAL, "Chip Erasing  -- ");
    const ConPosition behind = console_here();
    jedec_chip_erase();
    // The wait is given the chip's lowest physical address, for example 0xFFFC0000 for a 256 KB
    // chip.
    wait_erase_done(static_cast<uint32_t>(0 - flash_size));
    console_go(behind);
    con_put_text(ATTR_BRIGHT, "Done            ");
    con_newline();
    hook_close();
}

}  // namespace

void update_whole_chip() {
    const AreaMap& map = file_area_map;
    std::array<SavedArea, 2> areas;
    const size_t count = map.combined != 0 ? 1 : 2;
    areas[0] = allocate_save_block(map.dmi_start, map.dmi_length);
    if (count == 2) areas[1] = allocate_save_block(map.escd_start, map.escd_length);
    for (size_t i = 0; i < count; ++i) copy_from_chip(areas[i]);

    erase_whole_chip();

    // The saved copies go back first, so an area the options leave on the chip survives the erase.
    // write_dmi_escd then writes over whatever is taken from the file, and the boot block is
    // always rewritten because the whole chip has been erased.
    for (size_t i = 0; i < count; ++i) {
        write_back(areas[i]);
        areas[i].bytes.reset();
    }
    write_main_ranges();
    write_dmi_escd((run_flags & FLAG_CDMI) != 0, (run_flags & FLAG_CESCD) != 0);
    write_boot_block();
}
