#pragma once
// What each DMI item is, in words, and the pyreload option that sets it:
// the one table of the "/D" codes, for the option parser and for the tools
// that show DMI values.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct DmiField {
    uint16_t id;
    std::string_view code;  // "/Dxx:" without the slash and colon
    std::string_view name;
};

constexpr std::array<DmiField, 13> DMI_FIELDS = {{
    {0x0101, "DMS", "system manufacturer"},
    {0x0102, "DPS", "system product"},
    {0x0103, "DVS", "system version"},
    {0x0104, "DSS", "system serial number"},
    {0x0188, "DUS", "system UUID"},
    {0x0201, "DMM", "baseboard manufacturer"},
    {0x0202, "DPM", "baseboard product"},
    {0x0203, "DVM", "baseboard version"},
    {0x0204, "DSM", "baseboard serial number"},
    {0x0301, "DMC", "chassis manufacturer"},
    {0x0302, "DVC", "chassis version"},
    {0x0303, "DSC", "chassis serial number"},
    {0x0304, "DPC", "chassis asset tag"},
}};

// "/DO1:" to "/DO9:" set the first nine OEM strings.
constexpr uint16_t DMI_OEM_STRINGS = 0x0B00;
constexpr uint16_t DMI_OEM_CODED = 9;

// "system manufacturer", "OEM string 3"; other items by structure type and
// field ("type B0h offset 04h", "type 01h string 5").
std::string dmi_item_name(uint16_t id);
// "/DMS:", "/DO3:"; other items "/Txxxx:".
std::string dmi_item_option(uint16_t id);
// The item's name and option in two columns, ready for its value:
// "system manufacturer      /DMS:  ", a blank after even the longest option.
std::string dmi_item_label(uint16_t id);
