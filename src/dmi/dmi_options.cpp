#include <array>
#include <cctype>
#include <cstring>

#include "dmi/dmi.h"
#include "uuid/uuid.h"

namespace {

constexpr size_t D_OPTION_FIELD = 120;
constexpr size_t T_OPTION_FIELD = 80;

struct DmiCode {
    const char* code;
    uint16_t id;
};

constexpr std::array<DmiCode, 13> dmi_codes = {{
    {"DMS", 0x0101}, {"DPS", 0x0102}, {"DVS", 0x0103}, {"DSS", 0x0104}, {"DUS", 0x0188},
    {"DMM", 0x0201}, {"DPM", 0x0202}, {"DVM", 0x0203}, {"DSM", 0x0204},
    {"DMC", 0x0301}, {"DVC", 0x0302}, {"DSC", 0x0303}, {"DPC", 0x0304},
}};

bool same_letters(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

uint16_t dmi_code_id(const char* argument) {
    for (const DmiCode& entry : dmi_codes)
        if (same_letters(argument + 1, entry.code, 3)) return entry.id;
    if (same_letters(argument + 1, "DO", 2) && argument[3] >= '1' && argument[3] <= '9')
        return uint16_t(0x0B00 + (argument[3] - '0'));
    return 0;
}

}  // namespace

uint16_t dmi_option_d(const char* argument) {
    size_t length = std::strlen(argument);
    if (length >= D_OPTION_FIELD || length < 5 || argument[4] != ':') return DMI_REFUSED_FORM;
    uint16_t id = dmi_code_id(argument);
    if (id == 0) return DMI_REFUSED_FORM;
    return dmi_add_pending(id, argument + 5);
}

uint16_t dmi_option_t(const char* argument) {
    size_t length = std::strlen(argument);
    if (length >= T_OPTION_FIELD || length < 7 || argument[6] != ':') return DMI_REFUSED_FORM;
    uint16_t id = 0;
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
    for (uint32_t i = 0; i < UUID_SIZE; ++i) {
        text[2 * i] = hex[record[i] >> 4];
        text[2 * i + 1] = hex[record[i] & 0x0F];
    }
    text[2 * UUID_SIZE] = 0;
    return dmi_add_pending(DMI_UUID_ID, text);
}
