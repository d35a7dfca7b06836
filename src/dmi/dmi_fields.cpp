/*
 * Turns a DMI item id into the name and option text shown for it. The type is in the high byte and
 * the field in the low byte. The DMI_FIELDS table is tried first; otherwise the text is formatted
 * from the id's bytes.
 */
#include "dmi/dmi_fields.h"

#include <cstdio>

namespace {

constexpr uint8_t BINARY_FIELD = 0x80;

const DmiField* coded_field(uint16_t id) {
    for (const DmiField& field : DMI_FIELDS)
        if (field.id == id) return &field;
    return nullptr;
}

bool coded_oem_string(uint16_t id) { return id > DMI_OEM_STRINGS && id <= DMI_OEM_STRINGS + DMI_OEM_CODED; }

}  // namespace

std::string dmi_item_name(uint16_t id) {
    if (const DmiField* field = coded_field(id)) return std::string(field->name);
    const unsigned type = id >> 8;
    const unsigned field = id & 0xFF;
    char text[40];
    // Bit 80h of the field marks a binary item, which is named by its offset with that bit
    // cleared; for example, B084h gives "type B0h offset 04h".
    if (field & BINARY_FIELD)
        std::snprintf(text, sizeof text, "type %02Xh offset %02Xh", type, field & ~unsigned(BINARY_FIELD));
    else if (type == DMI_OEM_STRINGS >> 8) std::snprintf(text, sizeof text, "OEM string %u", field);
    else std::snprintf(text, sizeof text, "type %02Xh string %u", type, field);
    return text;
}

std::string dmi_item_option(uint16_t id) {
    char text[24];
    if (const DmiField* field = coded_field(id)) {
        std::snprintf(text, sizeof text, "/%.3s:", field->code.data());
    } else if (coded_oem_string(id)) {
        std::snprintf(text, sizeof text, "/DO%u:", unsigned(id - DMI_OEM_STRINGS));
    } else {
        std::snprintf(text, sizeof text, "/T%04X:", unsigned(id));
    }
    return text;
}

std::string dmi_item_label(uint16_t id) {
    char columns[48];
    std::snprintf(columns, sizeof columns, "%-24s %-6s ", dmi_item_name(id).c_str(), dmi_item_option(id).c_str());
    return columns;
}
