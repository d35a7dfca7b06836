#pragma once
// Where an update writes: the ranges that follow from the file's area map,
// the chip's size code and the sizes of file and chip.
#include <cstdint>

#include "flash/flash.h"

constexpr uint32_t PROTECTED_FLOOR = 0xFFFF0000;  // areas at or above it are kept out of the main range
constexpr uint32_t BLANK_CHUNK = 32768;
constexpr uint32_t LOWER_HALF_CHUNKS = 8;
constexpr uint32_t CHIP_512K = 524288;

struct ChipRegion {
    uint32_t offset;
    uint32_t length;  // 0: nothing to write
};

// The image size the chip's size code stands for; opens the flash bracket itself.
uint32_t coded_image_size();
// A 512 KB chip whose layout changes gets its lower half blanked first.
bool lower_half_blanked(uint32_t coded_size);

// Physical address where the main range starts; a 512 KB file's first 128 KB never reach the chip.
uint32_t main_base();
// From the base up to the lowest kept area or the boot block; empty when the boot block lies below the base.
ChipRegion main_region();
// From the end of the higher kept area up to the boot block, when both areas lie in the top 64 KB.
ChipRegion gap_region();

// True for the part whose changed boot block takes the whole-chip path.
bool takes_whole_chip_path();
