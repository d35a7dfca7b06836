#include "flash/region_check.h"

#include "driver/run_state.h"
#include "flash/family_choice.h"
#include "flash/flash.h"

const char* region_refusal(uint32_t offset, uint32_t length, bool from_buffer, uint16_t no_erase) {
    if (offset > flash_size || length > flash_size - offset) return "Error -- Flash Region Out of Range";
    const uint32_t step = region_step(chip_type, chip_variant, no_erase);
    if (offset % step != 0 || length % step != 0) return "Error -- Flash Region Not Aligned";
    if (!from_buffer) {
        // File and chip meet at their tops; a smaller file covers only the chip's upper part.
        const uint32_t uncovered = flash_size > rom_file_size ? flash_size - rom_file_size : 0;
        if (rom_file == nullptr || offset < uncovered) return "Error -- Flash Region Outside ROM File";
    }
    return nullptr;
}
