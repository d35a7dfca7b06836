/*
 * Writes an SMBIOS 2.6 entry point and its structure table into the shadow, finds them again as an
 * operating system scans for them, and turns a found pair into a dump. place_smbios builds the
 * 31-byte "_SM_" entry point from the table's size, structure count and largest structure, seals
 * both checksums, and copies entry and table to their fixed addresses. find_smbios scans segment
 * F000h on 16-byte boundaries and follows the first entry point that passes every check. Shadow
 * offsets are physical addresses less SHADOW_BASE.
 */
#include "board/smbios_entry.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

#include "board/hex_text.h"
#include "board/memory_map.h"

namespace board {

namespace {

constexpr std::string_view ANCHOR = "_SM_";
constexpr std::string_view INTERMEDIATE_ANCHOR = "_DMI_";
// Byte offsets within the entry point; the intermediate part runs from 10h to the end, 1Fh - 10h =
// 15 bytes.
constexpr uint32_t CHECKSUM = 0x04;
constexpr uint32_t LENGTH = 0x05;
constexpr uint32_t VERSION = 0x06;
constexpr uint32_t LARGEST = 0x08;
constexpr uint32_t INTERMEDIATE = 0x10;
constexpr uint32_t INTERMEDIATE_CHECKSUM = 0x15;
constexpr uint32_t TABLE_LENGTH = 0x16;
constexpr uint32_t TABLE_ADDRESS = 0x18;
constexpr uint32_t STRUCTURE_COUNT = 0x1C;
constexpr uint32_t BCD_REVISION = 0x1E;
constexpr uint32_t INTERMEDIATE_SIZE = SMBIOS_ENTRY_SIZE - INTERMEDIATE;
constexpr uint32_t ENTRY_ALIGN = 16;
// The shadow spans E0000h-FFFFFh, so offset 10000h is F0000h.
constexpr uint32_t SEGMENT_F000 = 0x10000;  // in the shadow
// In the dump the table follows the 31-byte entry point, padded with one zero byte to 20h.
constexpr uint32_t DUMP_TABLE_AT = 0x20;

void put16(std::span<uint8_t> bytes, uint32_t at, uint32_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void put32(std::span<uint8_t> bytes, uint32_t at, uint32_t value) {
    put16(bytes, at, value);
    put16(bytes, at + 2, value >> 16);
}

uint32_t le16(std::span<const uint8_t> bytes, uint32_t at) { return bytes[at] | bytes[at + 1] << 8; }

uint32_t le32(std::span<const uint8_t> bytes, uint32_t at) { return le16(bytes, at) | le16(bytes, at + 2) << 16; }

// Wraps modulo 256; a region whose checksum byte is right sums to 0.
uint8_t byte_sum(std::span<const uint8_t> bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), uint8_t{0}, [](uint8_t a, uint8_t b) { return uint8_t(a + b); });
}

bool text_at(std::span<const uint8_t> bytes, uint32_t at, std::string_view text) {
    return std::equal(text.begin(), text.end(), bytes.begin() + at, [](char c, uint8_t b) { return uint8_t(c) == b; });
}

// Both checksums made good: the intermediate one over "_DMI_" onwards, then the whole.
void seal(std::span<uint8_t> entry) {
    // Each checksum byte is zeroed before summing so its old value does not count. The
    // intermediate part goes first because the whole sum covers it.
    entry[INTERMEDIATE_CHECKSUM] = 0;
    entry[INTERMEDIATE_CHECKSUM] = uint8_t(-byte_sum(entry.subspan(INTERMEDIATE, INTERMEDIATE_SIZE)));
    entry[CHECKSUM] = 0;
    entry[CHECKSUM] = uint8_t(-byte_sum(entry.first(SMBIOS_ENTRY_SIZE)));
}

std::array<uint8_t, SMBIOS_ENTRY_SIZE> entry_point(const SmbiosTable& table) {
    std::array<uint8_t, SMBIOS_ENTRY_SIZE> entry{};
    std::copy(ANCHOR.begin(), ANCHOR.end(), entry.begin());
    entry[LENGTH] = SMBIOS_ENTRY_SIZE;
    entry[VERSION] = 2;
    entry[VERSION + 1] = 6;
    // Size of the largest structure, strings and terminator included, as append tallies it.
    put16(entry, LARGEST, table.largest);
    std::copy(INTERMEDIATE_ANCHOR.begin(), INTERMEDIATE_ANCHOR.end(), entry.begin() + INTERMEDIATE);
    put16(entry, TABLE_LENGTH, uint32_t(table.bytes.size()));
    put32(entry, TABLE_ADDRESS, SMBIOS_TABLE_ADDRESS);
    put16(entry, STRUCTURE_COUNT, table.count);
    entry[BCD_REVISION] = 0x26;
    seal(entry);
    return entry;
}

}  // namespace

void place_smbios(std::span<uint8_t> shadow, const SmbiosTable& table) {
    const auto entry = entry_point(table);
    // The entry point goes to F0000h and the table to E0000h. Callers keep the table within
    // SMBIOS_TABLE_ROOM, as build_boot_smbios does.
    std::ranges::copy(entry, shadow.begin() + (SMBIOS_ENTRY_ADDRESS - SHADOW_BASE));
    std::ranges::copy(table.bytes, shadow.begin() + (SMBIOS_TABLE_ADDRESS - SHADOW_BASE));
}

std::optional<FoundSmbios> find_smbios(std::span<const uint8_t> shadow, std::string& why_not) {
    // Stops where a full 31-byte entry would no longer fit in the shadow.
    for (uint32_t at = SEGMENT_F000; at + SMBIOS_ENTRY_SIZE <= shadow.size(); at += ENTRY_ALIGN) {
        if (!text_at(shadow, at, ANCHOR)) continue;
        const auto entry = shadow.subspan(at, SMBIOS_ENTRY_SIZE);
        // A candidate failing the length, either checksum or the "_DMI_" anchor is skipped and the
        // scan goes on.
        if (entry[LENGTH] != SMBIOS_ENTRY_SIZE || byte_sum(entry) != 0 ||
            !text_at(entry, INTERMEDIATE, INTERMEDIATE_ANCHOR) ||
            byte_sum(entry.subspan(INTERMEDIATE, INTERMEDIATE_SIZE)) != 0)
            continue;
        const uint32_t address = le32(entry, TABLE_ADDRESS);
        const uint32_t length = le16(entry, TABLE_LENGTH);
        // The subtraction happens only once address >= SHADOW_BASE, so it cannot wrap. Example:
        // address E0000h with length 200h gives offset 0 to 200h. The first good entry decides: a
        // bad table address ends the search.
        if (address < SHADOW_BASE || address - SHADOW_BASE + length > shadow.size()) {
            why_not = "the entry point at " + hex(SHADOW_BASE + at) + " leads outside the shadow";
            return std::nullopt;
        }
        const auto table = shadow.subspan(address - SHADOW_BASE, length);
        return FoundSmbios{{entry.begin(), entry.end()}, {table.begin(), table.end()}};
    }
    why_not = "no SMBIOS entry point in segment F000h";
    return std::nullopt;
}

std::vector<uint8_t> smbios_dump(const FoundSmbios& found) {
    // Twenty zero bytes; the entry fills the first 31, and seal covers only those, so the padding
    // byte at 1Fh stays out of the sums.
    std::vector<uint8_t> dump(DUMP_TABLE_AT, 0);
    std::ranges::copy(found.entry, dump.begin());
    put32(dump, TABLE_ADDRESS, DUMP_TABLE_AT);
    seal(dump);
    dump.insert(dump.end(), found.table.begin(), found.table.end());
    return dump;
}

}  // namespace board
