/*
 * Drives firmware-hub parts and parts with a status register: reading status, programming a byte
 * and polling until ready, starting a block erase, and clearing block lock registers one at a time
 * or in a downward run. Status commands go to BASE_256K, while program and erase commands go to
 * the address chip_address gives. Each public routine opens and closes the flat window itself.
 */
#include "machine/flash_bus.h"

#include "machine/chip_address.h"
#include "machine/flash_commands.h"
#include "machine/platform.h"

namespace {

// Block lock registers sit 4 MB below the chip, at byte 2 of each block.
constexpr uint32_t LOCK_REGISTER_TOP = 0xFFC00002;
constexpr uint32_t LPC_32K_FIRST = 0xFFBF8002;
constexpr uint32_t LPC_64K_FIRST = 0xFFBF0002;

// Expects the window already open; it switches the part to status mode, reads the status, then
// returns the part to read-array so later reads see data.
uint8_t read_status_in_window() {
    bus_write8(BASE_256K, FWH_CMD_READ_STATUS);
    const uint8_t status = bus_read8(BASE_256K);
    bus_write8(BASE_256K, FWH_CMD_READ_ARRAY);
    return status;
}

void clear_lock_registers(uint32_t first, uint32_t stride, uint16_t count) {
    cpu_interrupts_off();
    enter_flat_mode();
    for (uint16_t i = 0; i < count; ++i) {
        // Each register sits one stride below the last: from the 32 KB first address with stride
        // 8000h, i = 1 writes FFBF0002h and i = 2 writes FFBE8002h.
        bus_write8(first - i * stride, FWH_LOCKS_CLEAR);
    }
    leave_flat_mode();
}

}  // namespace

uint8_t fwh_read_status() {
    cpu_interrupts_off();
    enter_flat_mode();
    const uint8_t status = read_status_in_window();
    leave_flat_mode();
    return status;
}

void fwh_program_byte(uint32_t flash_size, uint32_t offset, uint8_t value) {
    enter_flat_mode();
    const uint32_t phys = chip_address(flash_size, offset);
    bus_write8(phys, FWH_CMD_PROGRAM);
    bus_write8(phys, value);
    leave_flat_mode();
    // The window is closed before polling because fwh_read_status opens its own; the loop waits
    // only for the ready bit and ignores the error bits.
    while ((fwh_read_status() & FWH_STATUS_READY) == 0) {
    }
}

void fwh_erase_block(uint32_t flash_size, uint32_t offset) {
    cpu_interrupts_off();
    enter_flat_mode();
    // Read-array and clear-status come first so that status bits left from earlier do not carry
    // into this erase; the function returns without waiting for the erase to end.
    bus_write8(BASE_256K, FWH_CMD_READ_ARRAY);
    bus_write8(BASE_256K, FWH_CMD_CLEAR_STATUS);
    const uint32_t phys = chip_address(flash_size, offset);
    bus_write8(phys, FWH_CMD_BLOCK_ERASE);
    bus_write8(phys, FWH_CMD_ERASE_CONFIRM);
    leave_flat_mode();
}

void fwh_unlock_block(uint32_t flash_size, uint32_t offset) {
    cpu_interrupts_off();
    enter_flat_mode();
    // For a 512 KB chip (80000h) and offset 10000h this writes FFC00002h − 80000h + 10000h =
    // FFB90002h.
    bus_write8(static_cast<uint32_t>(LOCK_REGISTER_TOP - flash_size + offset), FWH_LOCKS_CLEAR);
    leave_flat_mode();
}

void lpc_unlock_32k(uint16_t count) { clear_lock_registers(LPC_32K_FIRST, 0x8000, count); }

void lpc_unlock_64k(uint16_t count) { clear_lock_registers(LPC_64K_FIRST, 0x10000, count); }
