#pragma once
// The SMBIOS table POST leaves in the shadow at every boot.
#include <cstdint>
#include <span>
#include <string>

#include "board/smbios_table.h"
#include "romkit/image_report.h"

namespace board {

// Builds the table from the running BIOS in `shadow` and the chip's DMI
// block, and places it; returns the phrase for the boot account.
// The version of the BIOS in `shadow` (from its banner) and its date (the
// year in four digits), as its table tells them.
RunningBios running_bios(std::span<const uint8_t> shadow, uint32_t chip_size);

std::string build_boot_smbios(std::span<uint8_t> shadow, uint32_t chip_size, const romkit::DmiReport& dmi);

}  // namespace board
