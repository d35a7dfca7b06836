/*
 * Formats 16 UUID bytes as SMBIOS text, with the first three fields' bytes reversed. All-FF and
 * all-zero records get fixed words instead.
 */
#include "uuid/uuid_text.h"

#include <algorithm>
#include <cstdio>

namespace {

// Stored order of the bytes printed.
constexpr uint8_t UUID_PRINTED[UUID_SIZE] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

std::string uuid_smbios_text(std::span<const uint8_t, UUID_SIZE> bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; })) return "Not Present";
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; })) return "Not Settable";
    std::string text;
    for (uint32_t i = 0; i < UUID_SIZE; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[UUID_PRINTED[i]]);
        // Dashes go before printed bytes 4, 6, 8 and 10, giving groups of 4, 2, 2, 2 and 6 bytes.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += pair;
    }
    return text;
}
