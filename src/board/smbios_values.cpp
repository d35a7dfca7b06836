#include "board/smbios_values.h"

#include <algorithm>
#include <cstdio>

#include "board/smbios_entry.h"

namespace board {

namespace {

constexpr uint8_t TYPE_SYSTEM = 1;
constexpr uint8_t TYPE_OEM_STRINGS = 11;
constexpr uint8_t TYPE_END = 127;
constexpr uint32_t HEADER_SIZE = 4;
constexpr uint32_t MANUFACTURER = 0x04, PRODUCT = 0x05, SERIAL = 0x07, UUID = 0x08;
constexpr uint32_t UUID_SIZE = 16;
// Stored order of the bytes printed: the first three fields little-endian.
constexpr uint8_t UUID_PRINTED[UUID_SIZE] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

struct Structure {
    std::span<const uint8_t> formatted;
    std::vector<std::string> strings;
};

// The structure of `type`, its strings split; nothing when the table holds none or is cut short.
std::optional<Structure> structure_of(std::span<const uint8_t> table, uint8_t type) {
    size_t at = 0;
    while (at + HEADER_SIZE <= table.size()) {
        const uint8_t length = table[at + 1];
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

std::string string_field(const Structure& s, uint32_t offset) {
    if (offset >= s.formatted.size()) return "";
    const uint8_t number = s.formatted[offset];
    if (number == 0) return "Not Specified";
    if (number > s.strings.size()) return "(string " + std::to_string(number) + " missing)";
    return printable(s.strings[number - 1]);
}

std::string uuid_text(const Structure& s) {
    if (UUID + UUID_SIZE > s.formatted.size()) return "";
    const auto bytes = s.formatted.subspan(UUID, UUID_SIZE);
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; })) return "Not Present";
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; })) return "Not Settable";
    std::string text;
    for (uint32_t i = 0; i < UUID_SIZE; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[UUID_PRINTED[i]]);
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += pair;
    }
    return text;
}

}  // namespace

std::optional<SmbiosValues> read_smbios_values(std::span<const uint8_t> shadow, std::string& why_not) {
    const auto found = find_smbios(shadow, why_not);
    if (!found) return std::nullopt;
    SmbiosValues values;
    if (const auto system = structure_of(found->table, TYPE_SYSTEM)) {
        values.manufacturer = string_field(*system, MANUFACTURER);
        values.product = string_field(*system, PRODUCT);
        values.serial = string_field(*system, SERIAL);
        values.uuid = uuid_text(*system);
    }
    if (const auto oem = structure_of(found->table, TYPE_OEM_STRINGS))
        for (const std::string& text : oem->strings) values.oem_strings.push_back(printable(text));
    return values;
}

}  // namespace board
