/*
 * Reads an image's area map from its bytes. read_image_map finds the marker at a 4 KB boundary in
 * the last 64 KB, takes the 4 KB block that starts there, and searches that block at 16-byte steps
 * for records. A "*BBSS*" record fills separate DMI, ESCD and boot fields. A "*BBSN*" record is
 * read after it and overwrites the DMI and ESCD fields with one shared range.
 */
#include "area_map_reader.h"

#include <algorithm>
#include <string_view>

namespace fuzz {

namespace {

constexpr std::string_view MARKER = "= Ziviz Decompression Bios =";
constexpr uint32_t SPAN = 0x10000;
constexpr uint32_t BLOCK = 0x1000;
constexpr uint32_t STEP = 16;
constexpr uint32_t BBSS_SIZE = 28;
constexpr uint32_t PAGE_BASE = 0xF0000000;

bool holds(std::span<const uint8_t> bytes, size_t at, std::string_view text) {
    return at + text.size() <= bytes.size() &&
        std::equal(text.begin(), text.end(), bytes.begin() + static_cast<long>(at),
                   [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

uint32_t le16(std::span<const uint8_t> b, size_t at) { return b[at] | uint32_t{b[at + 1]} << 8; }
uint32_t le32(std::span<const uint8_t> b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

std::optional<size_t> record(std::span<const uint8_t> block, std::string_view id) {
    for (size_t at = 0; at < block.size(); at += STEP)
        if (holds(block, at, id)) return at;
    return std::nullopt;
}

// A stored page number becomes an address: 0x00FE gives 0xF0000000 + 0xFE000 = 0xF00FE000.
uint32_t page(std::span<const uint8_t> block, size_t at) { return PAGE_BASE + le16(block, at) * 0x1000; }

}  // namespace

ImageMap read_image_map(std::span<const uint8_t> image, uint32_t chip_size) {
    ImageMap map;
    // An image shorter than 64 KB gives the default map, with usable and combined false.
    if (image.size() < SPAN) return map;
    std::span<const uint8_t> block;
    // The last candidate starts 4 KB before the end, so the subspan always holds a whole block.
    // The first hit wins.
    for (size_t at = image.size() - SPAN; at < image.size() && block.empty(); at += BLOCK)
        if (holds(image, at, MARKER)) block = image.subspan(at, BLOCK);
    if (block.empty()) return map;

    image_test::Layout& layout = map.layout;
    // The record's fields reach byte 27, so all 28 bytes must lie inside the block.
    if (const auto at = record(block, "*BBSS*"); at && *at + BBSS_SIZE <= BLOCK && le16(block, *at + 14) == 0xFFFF) {
        map.usable = true;
        layout.dmi_start = page(block, *at + 18);
        layout.dmi_length = le16(block, *at + 20);
        layout.escd_start = page(block, *at + 22);
        layout.escd_length = le16(block, *at + 24);
        layout.boot_start = page(block, *at + 26);
    }
    if (const auto at = record(block, "*BBSN*")) {
        map.combined = true;
        uint32_t start = le32(block, *at + 6);
        uint32_t end = le32(block, *at + 10);
        // Pairs for 256 KB, 512 KB and 1 MB chips follow at 14, 22 and 30.
        const size_t pair = chip_size == 0x40000 ? 14 : chip_size == 0x80000 ? 22 : chip_size == 0x100000 ? 30 : 0;
        // A zero start or end falls back to the chip-size pair. For a 512 KB chip they come from
        // bytes 22 and 26; other chip sizes keep the zeros.
        if (pair != 0 && start == 0 && *at + pair + 4 <= BLOCK) start = le32(block, *at + pair);
        if (pair != 0 && end == 0 && *at + pair + 8 <= BLOCK) end = le32(block, *at + pair + 4);
        layout.combined = true;
        layout.dmi_start = layout.escd_start = start;
        layout.dmi_length = layout.escd_length = end - start + 1;
    }
    return map;
}

}  // namespace fuzz
