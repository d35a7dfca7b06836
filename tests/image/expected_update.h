#pragma once
// The chip an update must leave, worked out from the layout rules alone:
// which ranges take the file's bytes, which keep the chip's, how a combined
// DMI/ESCD area is packed, when the boot block is written.
#include <cstdint>
#include <vector>

namespace image_test {

// Where the file's description puts its areas; physical addresses.
struct Layout {
    bool combined = false;
    uint32_t dmi_start = 0xFFFFB000, dmi_length = 0x1000;
    uint32_t escd_start = 0xFFFFA000, escd_length = 0x1000;  // a combined area: the same as the DMI pair
    uint32_t boot_start = 0xFFFFC000;
};

struct UpdateInput {
    std::vector<uint8_t> chip;  // before the update
    std::vector<uint8_t> file;
    Layout file_layout;
    bool chip_combined = false;  // the chip's own map has a combined area
    bool cdmi = false;
    bool cescd = false;
    bool whole_chip_part = false;  // the AT49F002T
};

std::vector<uint8_t> expected_chip(const UpdateInput& input);

}  // namespace image_test
