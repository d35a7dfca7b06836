#pragma once
// Whether a file is an image of this BIOS format at all: the size of a chip
// the board takes, holding at least one LZH module whose header checks.
#include <cstdint>
#include <span>
#include <string>

namespace romkit {

// Empty when the file is such an image, else the reason it is not.
std::string image_format_problem(std::span<const uint8_t> file);

}  // namespace romkit
