#pragma once
// The sample images the build makes from samples/*.ini, made here by
// romkit's library from the same descriptions, and the parts that can hold them.
#include <cstdint>
#include <string>
#include <vector>

#include "board/flash_chip.h"

namespace fuzz {

struct SampleImage {
    std::string name;  // the description's file name without .ini
    std::vector<uint8_t> bytes;
};

// In name order; built on first use.
const std::vector<SampleImage>& sample_images();

// The board's parts of `size` bytes, in table order.
std::vector<const board::PartInfo*> parts_of_size(uint32_t size);

}  // namespace fuzz
