#pragma once
// What the firmware knows of its own image in the chip: where the combined
// DMI/ESCD area lies (the "*BBSN*" record of the decompression block); and
// of the running BIOS in the shadow: where POST finds its texts.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace board {

struct ChipArea {
    uint32_t offset;  // from the chip's lowest byte
    uint32_t length;
};

// The combined area, when the image has one that lies inside the chip.
std::optional<ChipArea> find_combined_area(std::span<const uint8_t> chip);

constexpr uint32_t SHADOW_MODEL_OFFSET = 0x1ECE0;  // F000h:ECE0h
constexpr uint32_t SHADOW_MODEL_LENGTH = 64;
constexpr uint32_t SHADOW_DATE_OFFSET = 0x1FFF5;  // F000h:FFF5h, behind the reset vector
constexpr uint32_t SHADOW_DATE_LENGTH = 8;        // "mm/dd/yy"

// Text of the shadow from `from` up to a NUL, at most `most` characters,
// anything unprintable shown as '?'.
std::string shadow_text(std::span<const uint8_t> shadow, uint32_t from, uint32_t most);

}  // namespace board
