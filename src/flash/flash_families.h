#pragma once
// The erase-and-program algorithms of the chip families and what they share
// with the engine. Each takes (offset, length, no_erase) and returns 0 or the
// exit code the engine ends the process with.
#include <cstdint>

#include "driver/exit_codes.h"

extern uint16_t source_is_buffer;  // 1: data from work_buffer, 0: from rom_file

uint16_t write_page_family(uint32_t offset, uint32_t length, uint16_t no_erase);
uint16_t write_sector_family(uint32_t offset, uint32_t length, uint16_t no_erase);
uint16_t write_sector_family_b(uint32_t offset, uint32_t length, uint16_t no_erase);
uint16_t write_sst28_family(uint32_t offset, uint32_t length, uint16_t no_erase);
uint16_t write_boot_block_family(uint32_t offset, uint32_t length, uint16_t no_erase);
uint16_t write_fwh_family(uint32_t offset, uint32_t length, uint16_t no_erase);
uint16_t write_uniform_family(uint32_t offset, uint32_t length, uint16_t no_erase);

constexpr uint16_t EXIT_NO_ALGORITHM = 30;
constexpr uint16_t EXIT_FWH_ERASE = 32;
constexpr uint16_t EXIT_BAD_REGION = 53;

// Writes "File Reading in Failure" and moves on a line; returns 51.
uint16_t report_short_read();

// Sets the lockout back and ends the process from inside the flash work.
[[noreturn]] void end_flash_work(uint16_t code);
