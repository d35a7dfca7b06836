/*
 * Lists every identification answer the program recognises and what it sets: a probe kind plus
 * manufacturer and device bytes select a row giving chip type, variant and display name.
 * find_device looks a row up by answer, and chip_name by the type and variant it set; both scan
 * the table in order and return the first match.
 */
#include "flash/device_table.h"

#include <array>

namespace {

// A pair means only what its own probe says: the same bytes from another
// probe are another chip or none.
constexpr std::array<DeviceEntry, 37> DEVICES = {{
    {Probe::direct, 0x89, 0xAF, 0x31, 0, "Intel 82802AA"},
    {Probe::direct, 0x89, 0xAD, 0x31, 1, "Intel 82802AB"},
    {Probe::direct, 0x89, 0xAC, 0x31, 2, "Intel 82802AC"},
    {Probe::direct, 0x89, 0x94, 0x02, VARIANT_KEPT, nullptr},
    {Probe::direct, 0xC2, 0x1A, 0x03, VARIANT_KEPT, nullptr},
    {Probe::direct, 0xC2, 0x2A, 0x13, VARIANT_KEPT, nullptr},
    {Probe::direct, 0xBF, 0x04, 0x34, 1, "SST SST28SF040A"},
    {Probe::direct, 0x20, 0x2C, 0x37, 1, "ST M50FW040"},
    {Probe::six_cycle, 0xBF, 0x07, 0x01, 0, nullptr},
    {Probe::six_cycle, 0xBF, 0x10, 0x11, 0, "SST 29EE020"},
    {Probe::six_cycle, 0xDA, 0xC1, 0x01, 1, nullptr},
    {Probe::six_cycle, 0xDA, 0x45, 0x11, 1, "Winbond W29C020"},
    {Probe::jedec, 0x1F, 0xDA, 0x11, 2, "ATMEL AT29C020A"},
    {Probe::jedec, 0x1F, 0x08, 0x21, 0, "ATMEL AT49F002T"},
    {Probe::jedec, 0x9D, 0x1D, 0x21, 1, "PMC PM29F002T"},
    {Probe::jedec, 0xDA, 0x0B, 0x21, 2, "Winbond W49F002U"},
    {Probe::jedec, 0x1F, 0xD5, 0x01, 2, nullptr},
    {Probe::jedec, 0xBF, 0xB5, 0x04, VARIANT_KEPT, nullptr},
    {Probe::jedec, 0xAD, 0xB0, 0x22, 4, "HYUNDAI HY29F002T"},
    {Probe::jedec, 0x7F, 0xA1, 0x14, 0, "IMT IM29F002T"},
    {Probe::jedec, 0x40, 0x02, 0x14, 1, "MOSEL V29C51002T"},
    {Probe::jedec, 0xBF, 0xB6, 0x14, 2, "SST SST39SF020"},
    {Probe::jedec, 0xBF, 0x61, 0x14, 3, "SST SST49LF020"},
    {Probe::jedec, 0xBF, 0x57, 0x32, 0, "SST 49LF002A"},
    {Probe::jedec, 0xBF, 0x58, 0x32, 1, "SST 49LF004"},
    {Probe::jedec, 0x40, 0x03, 0x33, 1, "MOSEL V29C51004T/SYNCMOS F29C51004T"},
    {Probe::jedec, 0xBF, 0x60, 0x36, 1, "SST 49LF004A"},
    {Probe::jedec, 0xBF, 0xB7, 0x38, 1, "SST 39SF040"},
    {Probe::jedec_top128k, 0x20, 0xB0, 0x22, 0, "SGS-THOMSON M29F002T"},
    {Probe::jedec_top128k, 0x01, 0xB0, 0x22, 1, "AMD Am29F002NT"},
    {Probe::jedec_top128k, 0xC2, 0xB0, 0x22, 2, "MXIC MX29F002T"},
    {Probe::jedec_top128k, 0x37, 0x8C, 0x22, 5, "AMIC A290021T"},
    {Probe::jedec_top128k, 0xDA, 0xB0, 0x22, 6, "Winbond W49V002"},
    {Probe::jedec_top128k, 0x01, 0xA4, 0x35, 0, "AMD 29F040B"},
    {Probe::jedec_top128k, 0xC2, 0xA4, 0x35, 1, "MXIC 29F040"},
    {Probe::extended, 0x1C, 0x92, 0x22, 3, "EON EN29F002T"},
    {Probe::extended, 0x1C, 0x04, 0x39, 1, "EON EN29F040"},
}};

}  // namespace

// The whole table, for code that walks it rather than looking up one answer.
std::span<const DeviceEntry> device_table() { return DEVICES; }

// Linear scan; no two rows share all three keys, so at most one row can match.
const DeviceEntry* find_device(Probe probe, uint8_t manufacturer, uint8_t device) {
    for (const DeviceEntry& entry : DEVICES) {
        if (entry.probe == probe && entry.manufacturer == manufacturer && entry.device == device) {
            return &entry;
        }
    }
    return nullptr;
}

// Rows with no name are skipped, so a type and variant known only from unnamed rows, such as type
// 0x01 variant 0, give nullptr.
const char* chip_name(uint16_t type, uint16_t variant) {
    for (const DeviceEntry& entry : DEVICES) {
        // The variant is widened to 16 bits before comparing, so VARIANT_KEPT becomes 0xFFFF;
        // those rows carry no name and are passed over anyway.
        if (entry.name != nullptr && entry.type == type && static_cast<uint16_t>(entry.variant) == variant) {
            return entry.name;
        }
    }
    return nullptr;
}
