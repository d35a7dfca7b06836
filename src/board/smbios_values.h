#pragma once
// The main values of the SMBIOS table a boot left, read back with every
// field checked against its structure, as an operating system reads them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace board {

struct SmbiosValues {
    std::string manufacturer, product, serial;
    std::string uuid;  // as SMBIOS 2.6 readers print it
    std::vector<std::string> oem_strings;
};

std::optional<SmbiosValues> read_smbios_values(std::span<const uint8_t> shadow, std::string& why_not);

}  // namespace board
