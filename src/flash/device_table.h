#pragma once
// The identification answers the program knows, probe by probe.
#include <cstdint>
#include <span>

enum class Probe : uint8_t { direct, six_cycle, jedec, jedec_top128k, extended };

constexpr int8_t VARIANT_KEPT = -1;  // the row leaves chip_variant as it is

struct DeviceEntry {
    Probe probe;
    uint8_t manufacturer;
    uint8_t device;
    uint16_t type;
    int8_t variant;
    const char* name;  // nullptr: a part the program does not name
};

std::span<const DeviceEntry> device_table();

// The row a probe's answer selects, or nullptr when that probe does not list it.
const DeviceEntry* find_device(Probe probe, uint8_t manufacturer, uint8_t device);

// The name of a chip type and variant, or nullptr for unnamed and unknown chips.
const char* chip_name(uint16_t type, uint16_t variant);
