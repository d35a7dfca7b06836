#pragma once
// The program's little-endian reader, for the image checks, the DMI block and
// the digest; callers keep `at` inside `bytes`.
#include <cstdint>
#include <span>

inline uint16_t le16(std::span<const uint8_t> bytes, uint32_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline uint32_t le32(std::span<const uint8_t> bytes, uint32_t at) {
    return uint32_t{le16(bytes, at)} | uint32_t{le16(bytes, at + 2)} << 16;
}
