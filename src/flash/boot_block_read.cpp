/*
 * Copies the chip's top 16384 bytes into the caller's buffer, with the bracket open only during
 * the read.
 */
#include "flash/flash.h"
#include "machine/flash_bus.h"

namespace {
constexpr uint32_t BOOT_BLOCK_SIZE = 16384;
}

void read_boot_block(uint8_t* destination) {
    hook_open();
    flash_read(destination, flash_size, flash_size - BOOT_BLOCK_SIZE, BOOT_BLOCK_SIZE);
    hook_close();
}
