#pragma once
// Deterministic bytes that look and compress like 16-bit x86 code, so the
// images' modules compress the way real firmware does.
#include <cstdint>
#include <span>
#include <string_view>

namespace romkit {

// Fills `out` with code-like bytes; the same seed text gives the same bytes.
void fill_code(std::span<uint8_t> out, std::string_view seed);

// Fills `out` with bytes no coder can shrink (for oversized-module defects).
void fill_random(std::span<uint8_t> out, std::string_view seed);

}  // namespace romkit
