// Interrupt 10h, the video BIOS: the text mode and the cursor.
#include "board/screen.h"
#include "machine/platform.h"

namespace {

uint8_t high(uint32_t reg) { return uint8_t(reg >> 8); }
uint8_t low(uint32_t reg) { return uint8_t(reg); }
void set_high(uint32_t& reg, uint8_t value) { reg = (reg & ~0xFF00u) | uint32_t(value) << 8; }
void set_low(uint32_t& reg, uint8_t value) { reg = (reg & ~0xFFu) | value; }

constexpr uint8_t MODE_COLOUR_TEXT = 3;
constexpr uint8_t MODE_MONO_TEXT = 7;

}  // namespace

void fw_int10(FirmwareRegs& regs) {
    board::HardwareCursor& cursor = board::hardware_cursor();
    switch (high(regs.eax)) {
    case 0x00:  // set mode: the board's adapter has one text mode
        if (low(regs.eax) == MODE_COLOUR_TEXT || low(regs.eax) == MODE_MONO_TEXT) board::set_text_mode();
        break;
    case 0x01:  // set cursor shape
        cursor.start = high(regs.ecx);
        cursor.end = low(regs.ecx);
        break;
    case 0x03:  // read cursor shape and position
        set_high(regs.ecx, cursor.start);
        set_low(regs.ecx, cursor.end);
        set_high(regs.edx, cursor.row);
        set_low(regs.edx, cursor.column);
        break;
    case 0x0F:  // read mode: columns in AH, mode in AL, page in BH
        set_high(regs.eax, board::SCREEN_COLUMNS);
        set_low(regs.eax, board::mono_board() ? MODE_MONO_TEXT : MODE_COLOUR_TEXT);
        set_high(regs.ebx, 0);
        break;
    default: break;
    }
}
