/*
 * Builds the sample chip image from a fixed description of model, version, date and DMI strings.
 * Each size is built once and kept for later calls.
 */
#include <map>
#include <mutex>

#include "romkit/image_build.h"
#include "romkit/romkit.h"

namespace romkit {

ImageDesc sample_desc(uint32_t size) {
    ImageDesc d;
    d.size = size;
    d.model = "VB-440LX";
    d.version = "1.00";
    d.date = "06/15/99";
    d.dmi_items = {
        {0x0001, "Vorn Systems"},
        {0x0002, "VB-440LX BIOS 1.00"},
        {0x0101, "Vorn Systems"},
        {0x0102, "VB-440LX"},
        {0x0103, "1.0"},
        {0x0104, "VB440-000001"},
        {0x0188, "00112233445566778899AABBCCDDEEFF"},
        {0x0201, "Vorn Systems"},
        {0x0202, "VB-440LX"},
    };
    return d;
}

std::vector<uint8_t> sample_image(uint32_t size) {
    // Only multiples of 128 KB from 128 KB to 1 MB pass. For example, 0x60000 (384 KB) is built,
    // while 0x30000 fails the modulus and returns an empty vector.
    if (size < 0x20000 || size > 0x100000 || size % 0x20000 != 0) return {};
    // Boards are created often in tests; build each size once.
    static std::mutex lock;
    static std::map<uint32_t, std::vector<uint8_t>> built;
    // The lock is held through the build, so concurrent callers asking for the same new size build
    // it once. Each caller gets its own copy of the cached vector.
    std::lock_guard<std::mutex> guard(lock);
    auto it = built.find(size);
    if (it == built.end()) it = built.emplace(size, build_image(sample_desc(size))).first;
    return it->second;
}

}  // namespace romkit
