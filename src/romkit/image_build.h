#pragma once
// A complete image from its description.
#include <cstdint>
#include <vector>

#include "romkit/image_desc.h"

namespace romkit {

// Throws BuildError when the description cannot be laid out.
std::vector<uint8_t> build_image(const ImageDesc& desc);

}  // namespace romkit
