#pragma once
// Little-endian fields inside byte buffers; callers check the room first.
#include <cstdint>
#include <span>

namespace romkit {

inline void put16(std::span<uint8_t> b, uint32_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void put32(std::span<uint8_t> b, uint32_t at, uint32_t v) {
    put16(b, at, uint16_t(v));
    put16(b, at + 2, uint16_t(v >> 16));
}

inline uint16_t get16(std::span<const uint8_t> b, uint32_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

inline uint32_t get32(std::span<const uint8_t> b, uint32_t at) {
    return uint32_t(get16(b, at)) | (uint32_t(get16(b, at + 2)) << 16);
}

// True when [at, at + len) lies inside a buffer of `size` bytes.
inline bool fits(uint64_t size, uint64_t at, uint64_t len) { return at <= size && len <= size - at; }

inline uint8_t byte_sum(std::span<const uint8_t> b) {
    uint8_t s = 0;
    for (uint8_t x : b) s = uint8_t(s + x);
    return s;
}

}  // namespace romkit
