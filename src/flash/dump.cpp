#include <cstdint>
#include <cstdio>

#include "console/console.h"
#include "driver/file_open.h"
#include "driver/exit_codes.h"
#include "driver/run_state.h"
#include "flash/flash.h"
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
