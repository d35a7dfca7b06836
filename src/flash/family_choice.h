#pragma once
// Which algorithm writes the chip, and the step its regions must keep.
#include <cstdint>

enum class Family : uint8_t { none, page, sector, sector_b, sst28, boot_block, fwh, uniform };

Family chip_family(uint16_t type);

// Offsets and lengths of a region are multiples of this for the chip in use.
// A page write always replaces whole pages and an erase whole sectors; a
// write without erase programs single bytes, and the block families rebuild
// partly covered blocks, so those take any region.
uint32_t region_step(uint16_t type, uint16_t variant, uint16_t no_erase);
