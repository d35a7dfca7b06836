// The two areas of the chip the image checks and the DMI write-back read whole.
#include "flash/flash.h"
#include "image/area_map.h"
#include "machine/flash_bus.h"

void read_boot_block(uint8_t* destination) {
    hook_open();
    flash_read(destination, flash_size, flash_size - BOOT_BLOCK_SIZE, BOOT_BLOCK_SIZE);
    hook_close();
}

void read_dmi_area(uint8_t* destination) {
    const uint32_t offset = chip_offset(flash_area_map.dmi_start);
    const uint32_t length = flash_area_map.dmi_length;
    // A map that points outside the chip would read beyond it; nothing is copied then.
    if (offset >= flash_size || length > flash_size - offset) return;
    hook_open();
    flash_read(destination, flash_size, offset, length);
    hook_close();
}
