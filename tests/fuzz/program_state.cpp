/*
 * Returns the program's process-wide globals to the values a fresh process has, so that a fuzz
 * target can run the program many times in one process. Call it before each run, and again after a
 * run that ended through ProcessEnded.
 */
#include "program_state.h"

#include <cstring>

#include "console/console.h"
#include "dmi/dmi.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "flash/write_engine.h"
#include "image/area_map.h"
#include "image/image.h"
#include "lh5/lh5_state.h"
#include "machine/startup.h"

namespace fuzz {

namespace {

// Hook copies are filled with far-return bytes, so a call into a copy that was never set up
// returns at once.
constexpr uint8_t FAR_RETURN = 0xCB;

}  // namespace

void program_new_run() {
    run_flags = 0;
    std::memset(rom_file_name, 0, sizeof rom_file_name);
    std::memset(dump_file_name, 0, sizeof dump_file_name);
    // Setting rom_file to null afterwards keeps a second call from closing the same file again.
    if (rom_file != nullptr) std::fclose(rom_file);
    rom_file = nullptr;
    rom_file_size = 0;
    // A run that ends early leaves its buffers to the end of the process.
    delete[] work_buffer;
    // delete[] on null does nothing, and the pointers are nulled afterwards, so repeated calls are
    // harmless.
    delete[] block_buffer;
    work_buffer = nullptr;
    block_buffer = nullptr;

    chip_type = 0;
    chip_variant = 0;
    flash_size = 0;
    compare_failures = 0;
    source_is_buffer = 0;
    flash_area_map = AreaMap{};
    file_area_map = AreaMap{};
    std::memset(running_bios_model, 0, sizeof running_bios_model);

    hook_in_place = 0;
    hook_open_segment = hook_open_offset = 0;
    hook_close_segment = hook_close_offset = 0;
    hook_open_copy.fill(FAR_RETURN);
    hook_close_copy.fill(FAR_RETURN);
    smi_command_port = 0;
    screen_row = 0;
    screen_col = 0;

    dmi_reset_lists();
    lh5_state = Lh5State{};
}

}  // namespace fuzz
