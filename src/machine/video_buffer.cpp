/*
 * Sets 80x25 colour text mode through int 10h and reads the mode back. It points the console at
 * B000h when the mode is 7 and at B800h otherwise, and returns 1 for monochrome.
 */
#include <cstdint>

#include "console/console.h"
#include "machine/platform.h"
#include "machine/startup.h"

namespace {

constexpr uint32_t SET_MODE_80X25_COLOUR = 0x0003;
constexpr uint32_t READ_MODE = 0x0F00;
constexpr uint8_t MODE_MONOCHROME = 7;
constexpr uint16_t MONO_SEGMENT = 0xB000;
constexpr uint16_t COLOUR_SEGMENT = 0xB800;

}  // namespace

uint16_t select_video_buffer() {
    FirmwareRegs regs;
    regs.eax = SET_MODE_80X25_COLOUR;
    fw_int10(regs);
    // Cleared so nothing returned by the mode set carries into the mode query.
    regs = FirmwareRegs{};
    regs.eax = READ_MODE;
    fw_int10(regs);
    // The current mode comes back in AL.
    const bool mono = (regs.eax & 0xFF) == MODE_MONOCHROME;
    con_set_video_segment(mono ? MONO_SEGMENT : COLOUR_SEGMENT);
    return mono ? 1 : 0;
}
