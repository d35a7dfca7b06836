/*
 * Reads back the strings and system UUID of the SMBIOS table found in a shadow, keyed by DMI item
 * id so they can be set against the items that wrote them. read_smbios_values finds the entry
 * point through find_smbios. For each of four types it walks the table with structure_of and
 * stores each string under type << 8 | number.
 */
#include "board/smbios_values.h"

#include <algorithm>
#include <cstdio>

#include "board/smbios_entry.h"
#include "uuid/uuid_text.h"

namespace board {

namespace {

constexpr uint8_t TYPE_SYSTEM = 1;
constexpr uint8_t TYPE_BASE_BOARD = 2;
constexpr uint8_t TYPE_CHASSIS = 3;
constexpr uint8_t TYPE_OEM_STRINGS = 11;
constexpr uint8_t TYPE_END = 127;
constexpr uint32_t HEADER_SIZE = 4;
constexpr uint32_t UUID = 0x08;
// 0188h: type 1, binary flag 80h, offset 8.
constexpr uint16_t UUID_ITEM = uint16_t(TYPE_SYSTEM << 8 | 0x80 | UUID);

struct Structure {
    std::span<const uint8_t> formatted;
    std::vector<std::string> strings;
};

// The structure of `type`, its strings split; nothing when the table holds none or is cut short.
std::optional<Structure> structure_of(std::span<const uint8_t> table, uint8_t type) {
    // Example: a 4-byte formatted part at 0 followed by "A", 0 and 0 gives end 6 after the string,
    // so the next structure starts at 7; with no strings the two zeros at 4 and 5 put it at 6.
    size_t at = 0;
    while (at + HEADER_SIZE <= table.size()) {
        const uint8_t length = table[at + 1];
        // A length below the header or past the table means the walk cannot go on, so no structure
        // is returned.
        if (length < HEADER_SIZE || at + length > table.size()) return std::nullopt;
        Structure s{table.subspan(at, length), {}};
        size_t end = at + length;
        while (end < table.size() && table[end] != 0) {
            const auto text_end = std::find(table.begin() + end, table.end(), 0);
            s.strings.emplace_back(table.begin() + end, text_end);
            end = size_t(text_end - table.begin()) + 1;
        }
        if (s.strings.empty()) ++end;  // the second 0 of an empty string set
        if (table[at] == type) return s;
        // Bytes after the end-of-table structure are never read as structures.
        if (table[at] == TYPE_END) return std::nullopt;
        at = end + 1;
    }
    return std::nullopt;
}

std::string printable(const std::string& text) {
    std::string shown;
    for (char c : text) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    return shown;
}

std::string uuid_text(const Structure& s) {
    // A System structure too short for the UUID gives an empty text, so no UUID entry is stored.
    if (UUID + UUID_SIZE > s.formatted.size()) return "";
    return uuid_smbios_text(s.formatted.subspan(UUID).first<UUID_SIZE>());
}

}  // namespace

std::optional<SmbiosValues> read_smbios_values(std::span<const uint8_t> shadow, std::string& why_not) {
    const auto found = find_smbios(shadow, why_not);
    if (!found) return std::nullopt;
    SmbiosValues values;
    for (const uint8_t type : {TYPE_SYSTEM, TYPE_BASE_BOARD, TYPE_CHASSIS, TYPE_OEM_STRINGS}) {
        const auto structure = structure_of(found->table, type);
        if (!structure) continue;
        // Item numbers stop at 7Fh, where binary fields begin.
        for (size_t i = 0; i < structure->strings.size() && i < 0x7F; ++i)
            values[uint16_t(type << 8 | (i + 1))] = printable(structure->strings[i]);
        // The UUID text is computed for every type but kept only for System.
        if (std::string uuid = uuid_text(*structure); type == TYPE_SYSTEM && !uuid.empty()) values[UUID_ITEM] = uuid;
    }
    return values;
}

}  // namespace board
