#pragma once
// The steps of the update procedure, shared by its two paths.
#include <cstdint>

#include "image/update_ranges.h"

// Writes a region unless it is empty; flags as write_flash_region takes them.
void write_region(ChipRegion region, uint16_t flags);

void write_main_ranges();
void write_dmi_escd(bool dmi_from_file, bool escd_from_file);
void write_boot_block();

// The AT49F002T with a changed boot block: the areas are carried across a chip erase.
void update_whole_chip();
