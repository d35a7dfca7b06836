#pragma once
// What the program finds in a running BIOS: the hook record, the SMI port
// through the ACPI tables, the model string. Works on the 128 KB at
// E0000h-FFFFFh; every read is checked against it.
#include <cstdint>
#include <span>
#include <string>

namespace romkit {

constexpr uint32_t REAL_BASE = 0xE0000;
constexpr uint32_t REAL_SIZE = 0x20000;

struct HookFind {
    bool found = false;
    uint32_t offset = 0;  // in segment F000h
    uint16_t version = 0;
    uint16_t open_segment = 0, open_offset = 0, open_length = 0;
    uint16_t close_segment = 0, close_offset = 0, close_length = 0;
    std::string refusal;  // empty when the program would take the hook
};

struct SmiFind {
    bool rsdp_found = false;
    uint32_t rsdp_offset = 0;  // in segment F000h
    uint32_t rsdt_address = 0;
    bool rsdt_ok = false;
    uint32_t facp_entry = 0;  // 1-based; 0 = none
    uint32_t facp_address = 0;
    uint16_t smi_port = 0;
    std::string refusal;  // empty when a port was found
};

HookFind probe_hook(std::span<const uint8_t> memory);
SmiFind probe_smi_port(std::span<const uint8_t> memory);
// The model string at F000h:ECE0h, up to its NUL (at most 64 characters).
std::string probe_model(std::span<const uint8_t> memory);

// The version the banner at F000h:E800h ends with ("... BIOS Version 1.01"
// gives "1.01"; the whole banner when it has no version word).
std::string probe_bios_version(std::span<const uint8_t> memory);

// The date behind the reset vector (F000h:FFF5h) with the four-digit year
// SMBIOS asks for: "06/15/1999".
std::string probe_bios_date(std::span<const uint8_t> memory);

}  // namespace romkit
