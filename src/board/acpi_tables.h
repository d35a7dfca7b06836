#pragma once
// The ACPI tables of the running BIOS and their copy at the top of RAM,
// where POST leaves them and the program reads them through the flat segment.
#include <cstdint>
#include <optional>
#include <span>

#include "board/sparse_ram.h"

namespace board {

constexpr uint32_t ACPI_RAM_BASE = RAM_SIZE - 0x10000;

// Physical address of the RSDP in segment F000h of the shadow.
std::optional<uint32_t> find_rsdp(std::span<const uint8_t> shadow);

// The RSDT address the RSDP at `rsdp` holds.
uint32_t rsdp_rsdt(std::span<const uint8_t> shadow, uint32_t rsdp);

// The BIOS's own RSDT in the shadow (a good signature, length and
// checksum), also after boot pointed the RSDP at the RAM copy.
std::optional<uint32_t> find_shadow_rsdt(std::span<const uint8_t> shadow);

// Points the RSDP at the RAM copy (its checksum kept good).
void point_rsdp_to_ram(std::span<uint8_t> shadow, uint32_t rsdp);

// Copies the RSDT at `rsdt` (in the shadow) and the tables it lists to
// ACPI_RAM_BASE, the RSDT's entries pointing at the copies. Returns the
// number of tables copied, or nothing when the RSDT is not in the shadow.
std::optional<uint32_t> copy_acpi_tables(std::span<const uint8_t> shadow, uint32_t rsdt, SparseRam& ram);

}  // namespace board
