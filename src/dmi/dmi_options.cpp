/*
 * Parses the /D, /T and UUID command-line options into a DMI item id and value text, then passes
 * both to dmi_add_pending. It returns that call's result, or DMI_REFUSED_FORM when the argument's
 * shape is wrong.
 */
#include <array>
#include <cctype>
#include <cstring>

#include "dmi/dmi.h"
#include "dmi/dmi_fields.h"
#include "uuid/uuid.h"

namespace {

constexpr size_t D_OPTION_FIELD = 120;
constexpr size_t T_OPTION_FIELD = 80;

bool same_letters(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Compares the three letters after the first character with each table code, ignoring case. For
// example, "/dms:" yields 0101h, and "/DO4:" matches no code, so the OEM rule gives 0B04h.
uint16_t dmi_code_id(const char* argument) {
    for (const DmiField& field : DMI_FIELDS)
        if (same_letters(argument + 1, field.code.data(), 3)) return field.id;
    if (same_letters(argument + 1, "DO", 2) && argument[3] >= '1' && argument[3] <= '0' + DMI_OEM_CODED)
        return uint16_t(DMI_OEM_STRINGS + (argument[3] - '0'));
    return 0;
}

}  // namespace

uint16_t dmi_option_d(const char* argument) {
    size_t length = std::strlen(argument);
    // The value starts after the colon at index 4; for example, "/DMS:" with nothing after it
    // records an empty string.
    if (length >= D_OPTION_FIELD || length < 5 || argument[4] != ':') return DMI_REFUSED_FORM;
    uint16_t id = dmi_code_id(argument);
    if (id == 0) return DMI_REFUSED_FORM;
    return dmi_add_pending(id, argument + 5);
}

uint16_t dmi_option_t(const char* argument) {
    size_t length = std::strlen(argument);
    if (length >= T_OPTION_FIELD || length < 7 || argument[6] != ':') return DMI_REFUSED_FORM;
    uint16_t id = 0;
    // The four characters after "/T" are the id in hex, so "/TB084:" gives B084h. Id 0 is refused
    // because it would end the block's index.
    for (int i = 2; i <= 5; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(argument[i]))) return DMI_REFUSED_FORM;
        char c = char(std::toupper(static_cast<unsigned char>(argument[i])));
        id = uint16_t(id << 4 | (c <= '9' ? c - '0' : c - 'A' + 10));
    }
    if (id == 0) return DMI_REFUSED_FORM;
    return dmi_add_pending(id, argument + 7);
}

uint16_t dmi_option_uuid(const char* seed) {
    uint8_t record[UUID_SIZE];
    uuid_create(record, seed);
    static constexpr char hex[] = "0123456789ABCDEF";
    char text[2 * UUID_SIZE + 1];
    // Each UUID byte becomes two upper-case hex digits, the form dmi_add_pending parses for a
    // binary item.
    for (uint32_t i = 0; i < UUID_SIZE; ++i) {
        text[2 * i] = hex[record[i] >> 4];
        text[2 * i + 1] = hex[record[i] & 0x0F];
    }
    text[2 * UUID_SIZE] = 0;
    return dmi_add_pending(DMI_UUID_ID, text);
}
