#pragma once
// Where an address of the 4 GB space goes.
#include <cstdint>

namespace board {

constexpr uint32_t ONE_MB = 0x100000;
constexpr uint32_t SHADOW_BASE = 0xE0000;
constexpr uint32_t CHIP_WINDOW = 0xFFF00000;     // the top 1 MB
constexpr uint32_t REGISTER_SPACE = 0xFFB00000;  // 4 MB below the window, 1 MB long

// Memory below the chip ranges: RAM with the shadow at E0000h-FFFFFh.
uint8_t memory_read8(uint32_t address);

}  // namespace board
