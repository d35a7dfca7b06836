#pragma once
// The LZSS half of the -lh5- encoder: literals and matches found with hash
// chains and lazy matching.
#include <cstdint>
#include <span>
#include <vector>

namespace romkit {

constexpr uint32_t LH5_MIN_MATCH = 3;
constexpr uint32_t LH5_MAX_MATCH = 256;
constexpr uint32_t LH5_MAX_BACK = 8191;  // farthest byte a match copies from

struct Lh5Token {
    uint16_t symbol;    // a literal byte, or 253 + match length
    uint16_t position;  // for a match: bytes back minus one
};

// Every match copies only bytes of `data` that lie before it and ends
// within `data`.
std::vector<Lh5Token> lh5_parse(std::span<const uint8_t> data);

}  // namespace romkit
