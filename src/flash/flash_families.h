#pragma once
// The erase-and-program algorithms of the chip families, as the part table
// names them. Each reads its numbers from the part's row.
#include <cstdint>

#include "flash/chip_parts.h"

uint16_t write_page_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t no_erase);
uint16_t write_sector_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t no_erase);
uint16_t write_sector_family_b(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t no_erase);
uint16_t write_sst28_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t no_erase);
uint16_t write_boot_block_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t no_erase);
uint16_t write_fwh_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t no_erase);
// The error text for a firmware hub's status after a block erase, or nullptr when it went well.
const char* fwh_erase_status_text(uint8_t status);
uint16_t write_uniform_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t no_erase);
