// One LZH module as the program reads it: the header is taken to be level 1
// without extended headers, so the coded data starts right behind it.
#include <algorithm>
#include <cstring>

#include "lh5/lh5_core.h"

namespace {

// The five bytes of the method id are followed by two 4-byte little-endian sizes at offsets 5 and
// 9, so a header needs at least 13 bytes.
constexpr uint32_t HEADER_FIELDS = 13;  // method id and the two sizes

// Little-endian read. The caller keeps `at + 3` inside `bytes`.
uint32_t read_u32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
        uint32_t{bytes[at + 3]} << 24;
}

}  // namespace

// Layout: input[0] is the header length h, input[1] the checksum, and the h header bytes start at
// input[2]. Example: h = 22 needs 24 input bytes, and the data starts at offset 24.
int lzh_read_header(std::span<const uint8_t> input, LzhHeader& header) {
    if (input.empty() || input[0] == 0) return 1;
    const uint32_t h = input[0];
    if (input.size() < h + 2u) return 1;
    const std::span<const uint8_t> bytes = input.subspan(2, h);

    // The checksum is the 8-bit wrapping sum of the h header bytes. It is checked before the
    // 13-byte minimum, so a short header with a good sum still fails.
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    if (sum != input[1]) return 1;
    if (h < HEADER_FIELDS) return 1;

    const uint8_t method = bytes[3];
    if (method != '0' && method != '4' && method != '5') return 1;
    if (bytes[0] != '-' || bytes[1] != 'l' || bytes[2] != 'h' || bytes[4] != '-') return 1;

    header.method = method;
    header.data_offset = h + 2;
    header.compressed_size = read_u32(bytes, 5);
    header.uncompressed_size = read_u32(bytes, 9);
    return 0;
}

int lzh_decode_module(std::span<const uint8_t> input, std::span<uint8_t> output) {
    LzhHeader header;
    if (lzh_read_header(input, header) != 0) return 1;
    const std::span<const uint8_t> data = input.subspan(header.data_offset);
    // Stored (-lh0-) data is copied as is and spans uncompressed_size bytes. The coded methods
    // span compressed_size.
    const uint32_t data_size = header.method == '0' ? header.uncompressed_size : header.compressed_size;
    if (data.size() < data_size || output.size() < header.uncompressed_size) return 1;

    const std::span<uint8_t> out = output.first(header.uncompressed_size);
    if (header.method == '0') {
        std::copy(data.begin(), data.begin() + data_size, out.begin());
        return 0;
    }
    // Every decoder failure maps to 2, so callers can tell a bad code table apart from a bad or
    // oversized header.
    return lh5_decode_stream(data.first(data_size), out) == 0 ? 0 : 2;
}
