#pragma once
// The flash parts `/DEV` promises, with the product's own spelling of their
// names (kept apart from the identification table on purpose), and the
// identification pair each is found by, so other tools take these names too.
#include <array>
#include <cstdint>
#include <string_view>

struct ListedDevice {
    std::string_view name;
    uint8_t manufacturer;
    uint8_t device;
};

constexpr std::array<ListedDevice, 15> TWO_MEGABIT_DEVICES = {{
    {"SST 29EE020", 0xBF, 0x10},
    {"Winbond W29C020", 0xDA, 0x45},
    {"ATMEL AT29C020A", 0x1F, 0xDA},
    {"IMT IM29F002T", 0x7F, 0xA1},
    {"SST SST39SF020", 0xBF, 0xB6},
    {"MOSEL VITELIC V29C51002T", 0x40, 0x02},
    {"ATMEL AT49F002T", 0x1F, 0x08},
    {"SGS-THOMSON M29F002T", 0x20, 0xB0},
    {"AMD Am29F002NT", 0x01, 0xB0},
    {"MXIC MX29F002NT", 0xC2, 0xB0},
    {"PMC PM29F002T", 0x9D, 0x1D},
    {"EON EN29F002NT", 0x1C, 0x92},
    {"Intel 82802AA", 0x89, 0xAF},
    {"SST 49LF002", 0xBF, 0x57},
    {"Winbond W49F002U", 0xDA, 0x0B},
}};

constexpr std::array<ListedDevice, 5> FOUR_MEGABIT_DEVICES = {{
    {"Intel 82802AB", 0x89, 0xAD},
    {"SST 49LF004", 0xBF, 0x58},
    {"AMD Am29F040B", 0x01, 0xA4},
    {"MOSEL VITELIC V29C51004T", 0x40, 0x03},
    {"SST 28SF040A", 0xBF, 0x04},
}};
