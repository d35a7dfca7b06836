#pragma once
// The values of the SMBIOS table a boot left that DMI items set, read back
// with every field checked against its structure, as an operating system
// reads them.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace board {

// By DMI item id: every string of the System, Base Board, Chassis and OEM
// Strings structures under its number (unprintable bytes as '?'), and the
// system UUID (0188h) as SMBIOS 2.6 readers print it.
using SmbiosValues = std::map<uint16_t, std::string>;

std::optional<SmbiosValues> read_smbios_values(std::span<const uint8_t> shadow, std::string& why_not);

}  // namespace board
