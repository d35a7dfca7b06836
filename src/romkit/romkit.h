#pragma once
// What the board and the tests take from romkit's library.
#include <cstdint>
#include <span>
#include <vector>

namespace romkit {

constexpr uint32_t MAIN_BIOS_SIZE = 0x20000;

// Finds the main system-BIOS module in an image and decodes it into its
// 128 KB; false when the image holds none that decodes.
bool decode_main_bios(std::span<const uint8_t> image, std::vector<uint8_t>& bios);

// The built-in sample image for a chip of `size` bytes (128 KB to 1 MB).
std::vector<uint8_t> sample_image(uint32_t size);

}  // namespace romkit
