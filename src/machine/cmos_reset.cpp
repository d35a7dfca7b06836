/*
 * CMOS register access through the index and data port pair, a checksum spoiler, and a reset
 * through the keyboard controller. Each access writes the register index first, and the data port
 * then reads or writes that register.
 */
#include "machine/cmos_reset.h"

#include "machine/platform.h"

namespace {

constexpr uint16_t CMOS_INDEX = 0x70;
constexpr uint16_t CMOS_DATA = 0x71;
constexpr uint8_t STATUS_A = 0x0A;
constexpr uint8_t UPDATE_IN_PROGRESS = 0x80;
constexpr uint8_t CHECKSUM_HIGH = 0x2E;
constexpr uint8_t NMI_DISABLE = 0x80;
constexpr uint16_t KBC_COMMAND = 0x64;
constexpr uint8_t PULSE_RESET = 0xFE;

}  // namespace

uint8_t cmos_read(uint8_t reg) {
    port_out8(CMOS_INDEX, reg);
    return port_in8(CMOS_DATA);
}

void cmos_write(uint8_t reg, uint8_t value) {
    port_out8(CMOS_INDEX, reg);
    port_out8(CMOS_DATA, value);
}

void cmos_wait_ready() {
    while ((cmos_read(STATUS_A) & UPDATE_IN_PROGRESS) != 0) {
    }
}

// Spoils the stored checksum so that the next boot loads defaults.
void cmos_invalidate_checksum() {
    // Waits until no clock update is in progress, so the read-modify-write below does not overlap
    // one.
    cmos_wait_ready();
    // Adding one to the high checksum byte always changes it, wrapping 0xFF to 0x00.
    cmos_write(CHECKSUM_HIGH, static_cast<uint8_t>(cmos_read(CHECKSUM_HIGH) + 1));
}

void machine_reset() {
    cpu_interrupts_off();
    // Sets the NMI-disable bit on the index port and keeps its other bits as read. Interrupts are
    // already off, then the reset pulse is sent.
    port_out8(CMOS_INDEX, static_cast<uint8_t>(port_in8(CMOS_INDEX) | NMI_DISABLE));
    port_out8(KBC_COMMAND, PULSE_RESET);
}
