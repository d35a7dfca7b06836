/*
 * Finds the combined area in a chip image. The search looks at 4 KB steps through the last 64 KB
 * for the marker text. It then walks that block at 16-byte steps for the first record tag and
 * reads the area's physical start and end from it. When a value is zero, it falls back to a pair
 * chosen by chip size. shadow_text turns a NUL-ended stretch of the shadow into printable text.
 */
#include "board/firmware_layout.h"

#include <algorithm>
#include <string_view>

namespace board {

namespace {

constexpr std::string_view DECOMPRESSION_MARKER = "= Ziviz Decompression Bios =";
constexpr std::string_view COMBINED_RECORD = "*BBSN*";
constexpr uint32_t SEARCH_SPAN = 0x10000;
constexpr uint32_t BLOCK_SIZE = 0x1000;
constexpr uint32_t RECORD_STEP = 16;
constexpr uint32_t RECORD_SIZE = 38;

// False when the text would run past the image, so no compare reads out of range.
bool matches(std::span<const uint8_t> bytes, uint32_t at, std::string_view text) {
    return at + text.size() <= bytes.size() &&
        std::equal(text.begin(), text.end(), bytes.begin() + at, [](char c, uint8_t b) { return uint8_t(c) == b; });
}

// Little-endian; callers keep at + 3 inside the span.
uint32_t le32(std::span<const uint8_t> bytes, uint32_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// Offset of the start/end pair that serves a chip of `size` bytes.
std::optional<uint32_t> size_pair(uint32_t size) {
    switch (size) {
    case 0x40000: return 14;
    case 0x80000: return 22;
    case 0x100000: return 30;
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<ChipArea> find_combined_area(std::span<const uint8_t> chip) {
    const auto size = static_cast<uint32_t>(chip.size());
    // A 256 KB chip (40000h) starts at 30000h; a chip of 64 KB or less is searched from 0.
    const uint32_t first = size > SEARCH_SPAN ? size - SEARCH_SPAN : 0;
    std::optional<uint32_t> block;
    for (uint32_t at = first; at < size && !block; at += BLOCK_SIZE) {
        if (matches(chip, at, DECOMPRESSION_MARKER)) block = at;
    }
    if (!block) return std::nullopt;
    const uint32_t block_end = std::min(size, *block + BLOCK_SIZE);
    // The record must fit whole: 38 bytes cover the farthest pair, at 30 plus 8 bytes.
    for (uint32_t at = *block; at + RECORD_SIZE <= block_end; at += RECORD_STEP) {
        if (!matches(chip, at, COMBINED_RECORD)) continue;
        uint32_t start = le32(chip, at + 6);
        uint32_t end = le32(chip, at + 10);
        const auto pair = size_pair(size);
        if (start == 0 && pair) start = le32(chip, at + *pair);
        if (end == 0 && pair) end = le32(chip, at + *pair + 4);
        // For a 256 KB chip, start FFFF8000h plus 40000h wraps to 38000h.
        const uint32_t offset = start + size;  // modulo 2^32: physical to chip offset
        // Only the first tag found is used: a bad one yields no area rather than a further search.
        if (end < start || offset >= size || end - start >= size - offset) return std::nullopt;
        // The end is inclusive, so start 0 and end FFFFh give a length of 10000h.
        return ChipArea{offset, end - start + 1};
    }
    return std::nullopt;
}

std::string shadow_text(std::span<const uint8_t> shadow, uint32_t from, uint32_t most) {
    std::string text;
    // A `from` beyond the shadow gives an empty text.
    for (uint32_t at = from; at < shadow.size() && shadow[at] != 0 && text.size() < most; ++at) {
        const char c = static_cast<char>(shadow[at]);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

}  // namespace board
