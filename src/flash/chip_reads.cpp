// The chip read out: whole to a file, and the two areas the image checks and
// the DMI write-back read whole.
#include <cstdint>
#include <cstdio>

#include "console/console.h"
#include "driver/exit_codes.h"
#include "driver/file_open.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "image/area_map.h"
#include "machine/flash_bus.h"
#include "machine/platform.h"

int dump_flash(const char* file_name) {
    con_newline();
    // Truncating a file the machine lives in would wipe the chip being read.
    std::FILE* file = platform_owns_file(file_name) ? nullptr : create_output_file(file_name);
    if (file == nullptr) {
        con_put_text(ATTR_ERROR, "Error -- File Create Failure");
        return EXIT_FILE_OPEN;
    }
    // Unbuffered, so a short write shows in the piece that caused it.
    std::setvbuf(file, nullptr, _IONBF, 0);
    bool failed = false;
    for (uint32_t position = 0; position < flash_size; position += WORK_BUFFER_SIZE) {
        hook_open();
        flash_read(work_buffer, flash_size, position, WORK_BUFFER_SIZE);
        hook_close();
        if (std::fwrite(work_buffer, 1, WORK_BUFFER_SIZE, file) < WORK_BUFFER_SIZE) {
            con_report_error("Error -- File Write Failure");
            failed = true;
        }
    }
    std::fclose(file);
    con_put_text(ATTR_NORMAL, failed ? "BIOS Saved in Failure" : "BIOS Saved Successfully");
    con_newline();
    con_sync_cursor();
    return failed ? EXIT_FILE_WRITE : 0;
}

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
