#pragma once
// What the firmware knows of its own image in the chip: where the combined
// DMI/ESCD area lies (the "*BBSN*" record of the decompression block).
#include <cstdint>
#include <optional>
#include <span>

namespace board {

struct ChipArea {
    uint32_t offset;  // from the chip's lowest byte
    uint32_t length;
};

// The combined area, when the image has one that lies inside the chip.
std::optional<ChipArea> find_combined_area(std::span<const uint8_t> chip);

}  // namespace board
