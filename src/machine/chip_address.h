#pragma once
// Where a flash offset answers on the bus, and the fixed command bases.
#include <cstdint>

constexpr uint32_t BASE_256K = 0xFFFC0000;      // lowest byte of a 256 KB chip
constexpr uint32_t BASE_TOP_128K = 0xFFFE0000;  // lowest byte of the top 128 KB
constexpr uint32_t BASE_512K = 0xFFF80000;      // lowest byte of a 512 KB chip

constexpr uint32_t UNLOCK_ADDRESS_1 = 0x5555;
constexpr uint32_t UNLOCK_ADDRESS_2 = 0x2AAA;

// The chip ends at the top of the 4 GB space; the sum wraps by design.
constexpr uint32_t chip_address(uint32_t flash_size, uint32_t offset) {
    return static_cast<uint32_t>(0u - flash_size + offset);
}
