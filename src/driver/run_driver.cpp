#include <cstdint>
#include <cstdio>
#include <new>

#include "console/console.h"
#include "dmi/dmi.h"
#include "driver/command_line.h"
#include "driver/exit_codes.h"
#include "driver/file_open.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "image/image.h"
#include "machine/cmos_reset.h"
#include "machine/flash_bus.h"
#include "machine/platform.h"
#include "machine/startup.h"

namespace {

constexpr uint32_t ROM_SIZE_UNIT = 131072;
constexpr uint16_t LOCKOUT_FLASHING = 0x17;
constexpr uint16_t MODEL_NOT_OURS = 0xFF;
constexpr uint16_t MODEL_DIFFERS = 0x01;

int stdout_error(const char* message, int code) {
    con_sync_cursor();
    stdout_write(message);
    con_newline();
    return code;
}

// Opens the ROM file and takes its size; 0 or the exit code of the run.
int open_rom_file() {
    // The machine's own chip image would change under the update it feeds.
    if (platform_owns_file(rom_file_name)) return console_error("Error !!! File Open Failure.", EXIT_FILE_OPEN);
    // A FIFO, device or directory has no size to check and could stall every read.
    rom_file = open_regular_file(rom_file_name);
    if (rom_file == nullptr || std::fseek(rom_file, 0, SEEK_END) != 0) {
        return console_error("Error !!! File Open Failure.", EXIT_FILE_OPEN);
    }
    long size = std::ftell(rom_file);
    if (size < 0) return console_error("Error !!! File Open Failure.", EXIT_FILE_OPEN);
    // A size beyond 32 bits could wrap to a multiple of 128 KB.
    if (static_cast<unsigned long>(size) > UINT32_MAX || size % ROM_SIZE_UNIT != 0) {
        return console_error("Error !!! File Size Failure.", EXIT_FILE_SIZE);
    }
    rom_file_size = static_cast<uint32_t>(size);
    return 0;
}

// The ROM file's own checks; 0 or the exit code of the run.
int check_rom_file() {
    int result = open_rom_file();
    if (result != 0) return result;
    show_rom_checksum();
    if ((run_flags & FLAG_CHECK_MODEL) == 0) return 0;
    uint16_t model = check_bios_model();
    if (model == MODEL_NOT_OURS) return stdout_error("The file is not VORN's BIOS.", EXIT_WRONG_BIOS);
    if ((model & MODEL_DIFFERS) != 0) {
        return stdout_error("The BIOS Model doesn't match with the one currently used.", EXIT_WRONG_BIOS);
    }
    return 0;
}

// A chip that did not read back as written must not be started: the run
// ends with the compare failure's code instead of a reset that would hide it.
void refuse_reset() {
    if ((run_flags & FLAG_RESET_MESSAGE) != 0) con_newline();
    // After an error box the position has run below the screen; the last row shows it instead.
    if (screen_row >= SCREEN_ROWS) {
        screen_row = SCREEN_ROWS - 1;
        screen_col = LEFT_MARGIN;
        con_clear_row(screen_row);
    }
    con_sync_cursor();
    con_put_text(ATTR_ERROR, "No reset: the chip does not hold the ROM file.");
}

// Everything that changes the chip, CMOS or the machine, inside the lockout.
void change_machine() {
    remote_lockout_set(LOCKOUT_FLASHING);
    if ((run_flags & FLAG_IDMI) != 0) dmi_clear();
    if ((run_flags & FLAG_ROM_FILE) != 0) {
        run_update();
    } else {
        if ((run_flags & FLAG_CDMI) != 0) dmi_clear();
        if ((run_flags & FLAG_CESCD) != 0) escd_clear();
    }
    if ((run_flags & FLAG_DMI_UPDATE) != 0) dmi_update();
    if ((run_flags & FLAG_CLEAR_CMOS) != 0) {
        cmos_invalidate_checksum();
        con_put_text(ATTR_NORMAL, "CMOS has been cleared.");
    }
    remote_lockout_set(0);
    if ((run_flags & (FLAG_RESET | FLAG_RESET_MESSAGE)) != 0 && compare_failures != 0) {
        refuse_reset();
        return;
    }
    if ((run_flags & FLAG_RESET) != 0) {
        con_put_text(ATTR_NORMAL, "Reset the machine.");
        machine_reset();
    }
    if ((run_flags & FLAG_RESET_MESSAGE) != 0) {
        con_newline();
        con_sync_cursor();
        con_put_text(ATTR_NORMAL, "Remove diskette from A drive and press any key to reboot.");
        // An extended key arrives as two codes; both belong to the one press.
        if (key_read() == 0) key_read();
        machine_reset();
    }
}

}  // namespace

int run_driver(int argc, char** argv) {
    run_startup_checks();
    capture_running_model();
    dmi_reset_lists();
    parse_command_line(argc, argv);

    con_clear_screen();
    screen_row = 0;
    screen_col = 0;
    identify_flash_chip();
    show_flash_name();
    con_newline();
    if (chip_type == 0) return EXIT_NO_CHIP;

    work_buffer = new (std::nothrow) uint8_t[WORK_BUFFER_SIZE];
    block_buffer = new (std::nothrow) uint8_t[BLOCK_BUFFER_SIZE];
    if (work_buffer == nullptr || block_buffer == nullptr) {
        stdout_write("Error !!! Insufficient memory.\n");
        return EXIT_NO_MEMORY;
    }

    if ((run_flags & FLAG_DUMP) != 0) return dump_flash(dump_file_name);

    if ((run_flags & FLAG_ROM_FILE) != 0) {
        int result = check_rom_file();
        if (result != 0) return result;
    }
    if (uint16_t result = check_image(); result != 0) return result;
    if ((run_flags & FLAG_ROM_FILE) != 0 && (run_flags & (FLAG_CDMI | FLAG_CESCD)) != 0 &&
        rom_file_size != flash_size) {
        return console_error("Error !!! File size should be the same as flash size.", EXIT_FILE_SIZE);
    }
    if ((run_flags & FLAG_ROM_FILE) != 0 && (run_flags & FLAG_CHECK) != 0) {
        if (uint16_t result = check_main_checksum(); result != 0) return result;
    }

    change_machine();

    con_sync_cursor();
    delete[] work_buffer;
    delete[] block_buffer;
    work_buffer = nullptr;
    block_buffer = nullptr;
    // The run went on after each read-back difference, but the chip does not hold what was asked.
    return compare_failures != 0 ? EXIT_COMPARE_FAILURE : 0;
}
