/*
 * Accepts a file as an image only when its length is exactly 128, 256 or 512 KB or 1 MB, and at
 * least one listed module's header checksum holds. Otherwise it returns the reason.
 */
#include "romkit/image_format.h"

#include "romkit/image_modules.h"

namespace romkit {

namespace {

constexpr uint64_t SMALLEST_CHIP = 128u << 10;
constexpr uint64_t LARGEST_CHIP = 1u << 20;

bool chip_size(uint64_t size) {
    for (uint64_t chip = SMALLEST_CHIP; chip <= LARGEST_CHIP; chip *= 2)
        if (size == chip) return true;
    return false;
}

}  // namespace

std::string image_format_problem(std::span<const uint8_t> file) {
    if (!chip_size(file.size()))
        return std::to_string(file.size()) + " bytes, not a chip's size of 128, 256, 512 KB or 1 MB";
    for (const ModuleHeader& module : list_modules(file))
        if (module.header_checksum_ok) return {};
    return "no LZH module in it";
}

}  // namespace romkit
