#pragma once
// Readers of the open ROM file shared by the image checks; each positions
// the file itself.
#include <cstdint>
#include <span>

#include "flash/flash.h"

constexpr uint32_t ROM_TAIL_SIZE = BOOT_BLOCK_SIZE;  // where the file keeps its boot block
constexpr uint32_t MODULE_BLOCK_SIZE = 8192;

// Copies the file's last 16 KB into `destination`; 0, or 51 after a short read.
uint16_t read_rom_tail(std::span<uint8_t, ROM_TAIL_SIZE> destination);

// Looks for the main-BIOS module at every 8 KB boundary, reading through the
// first 8 KB of work_buffer. When found, the file stands at the module's block.
bool find_main_module();
