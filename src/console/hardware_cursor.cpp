/*
 * Hides and shows the text cursor through fw_int10. Hiding reads the cursor's scan lines, keeps
 * them here and sets the off bit. Showing puts the kept lines back, so it relies on an earlier
 * hide to have filled them.
 */
#include "console/console.h"
#include "machine/platform.h"

namespace {

constexpr uint32_t READ_CURSOR = 0x0300;  // AH=03h, display page 0 in BH
constexpr uint32_t SET_CURSOR_SHAPE = 0x0100;
constexpr uint8_t SCAN_LINE_MASK = 0x1F;
constexpr uint8_t CURSOR_OFF = 0x20;

uint8_t saved_start_line = 0;
uint8_t saved_end_line = 0;

void set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    FirmwareRegs regs;
    regs.eax = SET_CURSOR_SHAPE;
    regs.ecx = static_cast<uint32_t>(start_line) << 8 | end_line;
    fw_int10(regs);
}

}  // namespace

// The console counts rows and columns from 0, and screen_gotoxy is given each of them plus one.
void con_sync_cursor() { screen_gotoxy(screen_col + 1, screen_row + 1); }

void con_hide_cursor() {
    FirmwareRegs regs;
    regs.eax = READ_CURSOR;
    fw_int10(regs);
    saved_start_line = static_cast<uint8_t>(regs.ecx >> 8);
    saved_end_line = static_cast<uint8_t>(regs.ecx);
    set_cursor_shape(static_cast<uint8_t>((saved_start_line & SCAN_LINE_MASK) | CURSOR_OFF), saved_end_line);
}

void con_show_cursor() { set_cursor_shape(saved_start_line & SCAN_LINE_MASK, saved_end_line); }
