/*
 * Erase and program primitives for JEDEC parts, built on jedec_command and jedec_unlock: reset,
 * sector and chip erase, byte program with toggle polling, and a page write under data protection.
 * Some address the chip through chip_address and the chip size; others assume the part sits at
 * BASE_256K. Each opens and closes the flat window itself, and none disables interrupts.
 */
#include "machine/flash_bus.h"

#include "machine/chip_address.h"
#include "machine/flash_commands.h"
#include "machine/jedec_sequence.h"
#include "machine/platform.h"

void jedec_reset() {
    enter_flat_mode();
    jedec_command(BASE_256K, JEDEC_CMD_RESET);
    // A read after the reset; its value is discarded.
    bus_read8(BASE_256K);
    leave_flat_mode();
}

void jedec_sector_erase(uint32_t flash_size, uint32_t offset) {
    enter_flat_mode();
    const uint32_t base = chip_address(flash_size, 0);
    // The sector erase is unlock plus 80h, a second unlock, then 30h written at the sector's own
    // address rather than at an unlock address.
    jedec_command(base, JEDEC_CMD_ERASE_SETUP);
    jedec_unlock(base);
    bus_write8(chip_address(flash_size, offset), JEDEC_CMD_SECTOR_ERASE);
    leave_flat_mode();
}

void jedec_sector_erase_256k(uint32_t offset) {
    enter_flat_mode();
    bus_write8(BASE_256K + 0x0555, JEDEC_CMD_RESET);
    jedec_command(BASE_256K, JEDEC_CMD_ERASE_SETUP);
    jedec_unlock(BASE_256K);
    bus_write8(BASE_256K + offset, JEDEC_CMD_SECTOR_ERASE);
    leave_flat_mode();
}

void jedec_chip_erase() {
    enter_flat_mode();
    jedec_command(BASE_256K, JEDEC_CMD_ERASE_SETUP);
    // Nothing here waits for the chip erase to end.
    jedec_command(BASE_256K, JEDEC_CMD_CHIP_ERASE);
    leave_flat_mode();
}

void jedec_program_byte(uint32_t flash_size, uint32_t offset, uint8_t value) {
    enter_flat_mode();
    // The unlock cycles are relative to the chip's start (offset 0) while the data byte goes to
    // the target address, which wait_toggle_stable then polls.
    jedec_command(chip_address(flash_size, 0), JEDEC_CMD_PROGRAM);
    const uint32_t phys = chip_address(flash_size, offset);
    bus_write8(phys, value);
    wait_toggle_stable(phys);
    leave_flat_mode();
}

void jedec_program_byte_256k(uint32_t offset, uint8_t value) {
    enter_flat_mode();
    jedec_command(BASE_256K, JEDEC_CMD_PROGRAM);
    const uint32_t phys = BASE_256K + offset;
    bus_write8(phys, value);
    wait_toggle_stable(phys);
    leave_flat_mode();
}

void page_program_sdp(uint32_t flash_size, uint32_t offset, uint16_t count, const uint8_t* source) {
    enter_flat_mode();
    // One unlock-and-A0h command at BASE_256K precedes all count bytes, written back to back; only
    // the first byte's address is polled afterwards.
    jedec_command(BASE_256K, JEDEC_CMD_PROGRAM);
    const uint32_t first = chip_address(flash_size, offset);
    for (uint16_t i = 0; i < count; ++i) {
        bus_write8(first + i, source[i]);
    }
    wait_toggle_stable(first);
    leave_flat_mode();
}
