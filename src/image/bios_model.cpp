#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "driver/exit_codes.h"
#include "driver/run_state.h"
#include "image/image.h"
#include "image/le_fields.h"
#include "image/rom_readers.h"
#include "lh5/lzh_extract.h"
#include "machine/platform.h"

char running_bios_model[MODEL_FIELD] = {};

namespace {

constexpr uint32_t RUNNING_MODEL_ADDRESS = 0xFECE0;
constexpr uint32_t MODEL_OUTPUT_OFFSET = 0x1ECE0;
constexpr uint32_t MODEL_LENGTH = MODEL_FIELD - 1;
constexpr uint32_t WORKSPACE_HALF = 131072;
constexpr uint32_t ORIGINAL_SIZE_AT = 11;  // in the module header, counted from its length byte
constexpr uint32_t INPUT_BLOCKS = WORKSPACE_HALF / MODULE_BLOCK_SIZE;
constexpr uint16_t MODEL_SAME = 0;
constexpr uint16_t MODEL_DIFFERS = 1;
constexpr uint16_t NOT_OUR_BIOS = 0xFF;

// Fills the workspace's input half from the file position on; a block that
// comes up short ends the reading, and what it did not fill stays zero.
void read_module_input(std::span<uint8_t, WORKSPACE_HALF> input) {
    for (uint32_t block = 0; block < INPUT_BLOCKS; ++block) {
        if (std::fread(work_buffer, 1, MODULE_BLOCK_SIZE, rom_file) < MODULE_BLOCK_SIZE) return;
        std::copy_n(work_buffer, MODULE_BLOCK_SIZE, input.begin() + block * MODULE_BLOCK_SIZE);
    }
}

}  // namespace

void capture_running_model() {
    uint32_t length = 0;
    for (; length < MODEL_LENGTH; ++length) {
        const uint8_t ch = real_memory_read8(RUNNING_MODEL_ADDRESS + length);
        if (ch == 0) break;
        running_bios_model[length] = static_cast<char>(ch);
    }
    running_bios_model[length] = '\0';
}

uint16_t check_bios_model() {
    // Zeroed, so that input a short file leaves unread holds a defined value.
    std::unique_ptr<uint8_t[]> workspace(new (std::nothrow) uint8_t[2 * WORKSPACE_HALF]());
    if (workspace == nullptr) {
        stdout_write("Error !!! Insufficient memory.\n");
        end_process(EXIT_NO_DECODE);
    }
    const std::span<uint8_t, WORKSPACE_HALF> output{workspace.get(), WORKSPACE_HALF};
    const std::span<uint8_t, WORKSPACE_HALF> input{workspace.get() + WORKSPACE_HALF, WORKSPACE_HALF};

    // Without a main-module header the file's start is given to the decoder, which judges it.
    if (!find_main_module()) std::fseek(rom_file, 0, SEEK_SET);
    read_module_input(input);
    if (lzh_extract(input, output) != 0) return NOT_OUR_BIOS;
    // A module whose output stops short of the model string is some other module, not the system BIOS.
    const uint32_t original = le32(input, ORIGINAL_SIZE_AT);
    if (original < MODEL_OUTPUT_OFFSET + MODEL_LENGTH) return NOT_OUR_BIOS;

    char file_model[MODEL_FIELD] = {};
    const uint8_t* model = output.data() + MODEL_OUTPUT_OFFSET;
    const uint32_t length = static_cast<uint32_t>(std::find(model, model + MODEL_LENGTH, 0) - model);
    std::copy_n(model, length, file_model);
    return std::strcmp(running_bios_model, file_model) == 0 ? MODEL_SAME : MODEL_DIFFERS;
}
