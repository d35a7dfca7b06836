#pragma once
// The area map an image carries, read straight from the image's bytes for
// the referee: the decompression block in the last 64 KB, its "*BBSS*"
// record and, when present, the "*BBSN*" record of a combined area.
#include <cstdint>
#include <optional>
#include <span>

#include "image/expected_update.h"

namespace fuzz {

struct ImageMap {
    bool usable = false;    // a whole "*BBSS*" record with its FFFFh tail
    bool combined = false;  // a "*BBSN*" record
    image_test::Layout layout;
};

// `chip_size` picks the start/end pair of a "*BBSN*" record whose own pair is 0.
ImageMap read_image_map(std::span<const uint8_t> image, uint32_t chip_size);

}  // namespace fuzz
