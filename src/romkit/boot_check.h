#pragma once
// What the boot block checks at power-up: whether the processor finds a boot
// block to start at all, and whether the main BIOS it would hand over to is
// whole. The board boots by these rules; romkit seals the boot blocks it builds.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace romkit {

// The boot block's record, just below the reset vector (F000h:FFE0h): its
// name, then the CRC-16 of the 16 KB with the two CRC bytes counted as zero.
constexpr uint32_t BOOT_RECORD_AT = 0x3FE0;
constexpr uint32_t BOOT_RECORD_SIZE = 16;

// Writes the record into a 16 KB boot block whose other bytes are final.
void seal_boot_block(std::span<uint8_t> boot);

enum class BootBlockState { live, unsealed, dead };

struct BootBlockCheck {
    BootBlockState state = BootBlockState::dead;
    std::string reason;  // why it is dead; empty otherwise
};

// The image's top 16 KB as the processor meets them at reset. A block of
// another BIOS format (a reset vector but no record) is `unsealed`: started
// unchecked. Erased or partly programmed blocks come out dead, as the record
// and the reset vector are the block's last bytes to be programmed.
BootBlockCheck check_boot_block(std::span<const uint8_t> image);

struct MainChecksum {
    enum Status { ok, wrong, not_found, short_file, range_too_large } status = not_found;
    uint32_t range = 0;  // H + S + 3
    uint8_t stored = 0;
    uint8_t sum = 0;
};

// The byte behind the main module against the sum of the module.
MainChecksum main_checksum(std::span<const uint8_t> image, std::optional<uint32_t> main);

// Checks the main BIOS as the boot block does before it runs it and decodes
// it into its 128 KB; returns why it must not run, empty when it may.
std::string check_main_bios(std::span<const uint8_t> image, std::vector<uint8_t>& bios);

}  // namespace romkit
