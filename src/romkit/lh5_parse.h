#pragma once
// The LZSS half of the -lh5- encoder: literals and matches found with hash
// chains and lazy matching.
#include <cstddef>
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

// Data from this size on is parsed by two threads, each taking half.
constexpr size_t LH5_TWO_THREADS_FROM = size_t{1} << 20;

// Every match copies only bytes of `data` that lie before it and ends
// within `data`. The tokens do not depend on `two_threads_from`.
std::vector<Lh5Token> lh5_parse(std::span<const uint8_t> data, size_t two_threads_from = LH5_TWO_THREADS_FROM);

}  // namespace romkit
