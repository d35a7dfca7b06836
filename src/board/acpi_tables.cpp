/*
 * Finds the BIOS's ACPI tables in the shadow copy of the upper memory area and relocates them to a
 * RAM area at ACPI_RAM_BASE. find_rsdp locates the RSDP, and rsdp_rsdt reads the RSDT address it
 * holds. find_shadow_rsdt finds the BIOS's own RSDT again by signature and checksum once the RSDP
 * points elsewhere. copy_acpi_tables copies the RSDT and each table it lists, and
 * point_rsdp_to_ram redirects the RSDP, recomputing the checksum each time bytes change.
 */
#include "board/acpi_tables.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "board/memory_map.h"

namespace board {

namespace {

constexpr std::string_view RSDP_SIGNATURE = "RSD PTR ";
// Shadow offsets are physical addresses minus SHADOW_BASE, so this is where the scan for the RSDP
// starts.
constexpr uint32_t SEGMENT_F000 = 0x10000;  // offset of F0000h in the shadow
constexpr uint32_t RSDP_SIZE = 20;
constexpr uint32_t RSDP_CHECKSUM = 8;
constexpr uint32_t RSDP_RSDT = 16;
constexpr uint32_t HEADER_SIZE = 36;
constexpr uint32_t HEADER_CHECKSUM = 9;
constexpr uint32_t RAM_AREA = 0x10000;

uint32_t le32(std::span<const uint8_t> bytes, uint32_t at) {
    // Little-endian; the top byte is widened first so a byte of 0x80 or more shifted by 24 does
    // not overflow int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

void put32(std::span<uint8_t> bytes, uint32_t at, uint32_t value) {
    // Lowest byte first, matching le32.
    for (uint32_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Makes the byte sum of the whole span zero mod 256; for example, if the other bytes sum to 0x37,
// the byte at `at` becomes 0xC9.
void fix_checksum(std::span<uint8_t> bytes, uint32_t at) {
    bytes[at] = 0;
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    bytes[at] = static_cast<uint8_t>(-sum);
}

// The table at physical `address`, when it lies whole in the shadow.
std::optional<std::span<const uint8_t>> shadow_table(std::span<const uint8_t> shadow, uint32_t address,
                                                     uint32_t smallest) {
    // Only addresses from SHADOW_BASE up to, but not including, ONE_MB can be in the shadow.
    if (address < SHADOW_BASE || address >= ONE_MB) return std::nullopt;
    const uint32_t at = address - SHADOW_BASE;
    if (shadow.size() - at < smallest) return std::nullopt;
    // The length field sits at offset 4, as in every ACPI header; it must cover at least
    // `smallest` bytes and end inside the shadow.
    const uint32_t length = le32(shadow, at + 4);
    if (length < smallest || length > shadow.size() - at) return std::nullopt;
    return shadow.subspan(at, length);
}

// Rounds up to a multiple of 16, e.g. 37 becomes 48, and 48 stays 48.
uint32_t align16(uint32_t value) { return (value + 15) & ~15u; }

}  // namespace

std::optional<uint32_t> find_rsdp(std::span<const uint8_t> shadow) {
    // The RSDP signature is looked for only on 16-byte boundaries, from F0000h to the end of the
    // shadow.
    for (uint32_t at = SEGMENT_F000; at + RSDP_SIZE <= shadow.size(); at += 16) {
        if (std::equal(RSDP_SIGNATURE.begin(), RSDP_SIGNATURE.end(), shadow.begin() + at,
                       [](char c, uint8_t b) { return uint8_t(c) == b; })) {
            return SHADOW_BASE + at;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> find_shadow_rsdt(std::span<const uint8_t> shadow) {
    // Scanned in 4-byte steps over the whole shadow; a match needs the signature, a length that
    // fits and a zero byte sum.
    for (uint32_t at = 0; at + HEADER_SIZE <= shadow.size(); at += 4) {
        if (shadow[at] != 'R' || shadow[at + 1] != 'S' || shadow[at + 2] != 'D' || shadow[at + 3] != 'T') continue;
        const auto table = shadow_table(shadow, SHADOW_BASE + at, HEADER_SIZE);
        if (!table) continue;
        uint8_t sum = 0;
        for (uint8_t b : *table) sum = static_cast<uint8_t>(sum + b);
        if (sum == 0) return SHADOW_BASE + at;
    }
    return std::nullopt;
}

uint32_t rsdp_rsdt(std::span<const uint8_t> shadow, uint32_t rsdp) {
    return le32(shadow, rsdp - SHADOW_BASE + RSDP_RSDT);
}

void point_rsdp_to_ram(std::span<uint8_t> shadow, uint32_t rsdp) {
    // Offset 16 of the 20-byte record holds the RSDT address, and offset 8 holds the checksum that
    // covers all 20 bytes.
    const auto record = shadow.subspan(rsdp - SHADOW_BASE, RSDP_SIZE);
    put32(record, RSDP_RSDT, ACPI_RAM_BASE);
    fix_checksum(record, RSDP_CHECKSUM);
}

std::optional<uint32_t> copy_acpi_tables(std::span<const uint8_t> shadow, uint32_t rsdt, SparseRam& ram) {
    const auto source = shadow_table(shadow, rsdt, HEADER_SIZE);
    // The RSDT itself must fit in the RAM area; the copy is edited, so the shadow stays untouched.
    if (!source || source->size() > RAM_AREA) return std::nullopt;
    std::vector<uint8_t> copy(source->begin(), source->end());
    // Entries are 4-byte addresses after the 36-byte header; a 48-byte RSDT lists (48 - 36) / 4 =
    // 3 tables.
    const uint32_t entries = static_cast<uint32_t>(copy.size() - HEADER_SIZE) / 4;
    // The listed tables follow the RSDT copy at 16-byte boundaries; with a 48-byte RSDT the first
    // goes to ACPI_RAM_BASE + 48.
    uint32_t next = ACPI_RAM_BASE + align16(static_cast<uint32_t>(copy.size()));
    uint32_t copied = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t at = HEADER_SIZE + 4 * i;
        const auto table = shadow_table(shadow, le32(copy, at), 8);
        // A table outside the shadow, or one that no longer fits, stays where it is.
        if (!table || next + table->size() > ACPI_RAM_BASE + RAM_AREA) continue;
        ram.write(next, *table);
        put32(copy, at, next);
        next += align16(static_cast<uint32_t>(table->size()));
        ++copied;
    }
    // The rewritten entries changed the sum, so the checksum is redone before the RSDT is written
    // at the area's base.
    fix_checksum(copy, HEADER_CHECKSUM);
    ram.write(ACPI_RAM_BASE, copy);
    return copied;
}

}  // namespace board
