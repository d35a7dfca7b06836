#include <algorithm>

#include "lh5/lh5_core.h"
#include "romkit/image_modules.h"
#include "romkit/le_bytes.h"
#include "romkit/romkit.h"

namespace romkit {

bool decode_main_bios(std::span<const uint8_t> image, std::vector<uint8_t>& bios) {
    auto found = find_main_module(image);
    if (!found) return false;
    uint32_t m = *found;
    uint32_t hl = image[m];
    if (hl == 0 || !fits(image.size(), m, hl + 2) || byte_sum(image.subspan(m + 2, hl)) != image[m + 1]) return false;
    uint32_t packed = get32(image, m + 7);
    uint32_t original = get32(image, m + 11);
    if (original == 0 || original > MAIN_BIOS_SIZE) return false;
    // A module cut off by the image's end does not decode, whatever zeros the decoder would read.
    if (!fits(image.size(), m + hl + 2, packed)) return false;
    // Like the program, look at no more than 128 KB from the header on.
    uint32_t window = std::min<uint32_t>(uint32_t(image.size()) - m, MAIN_BIOS_SIZE);
    uint32_t data_at = hl + 2;
    uint32_t length = std::min(packed, window > data_at ? window - data_at : 0);
    bios.assign(MAIN_BIOS_SIZE, 0xFF);
    return lh5_decode_stream(image.subspan(m + data_at, length), std::span<uint8_t>(bios).first(original)) == 0;
}

}  // namespace romkit
