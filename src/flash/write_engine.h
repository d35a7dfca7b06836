#pragma once
// What the write engine shares with the family algorithms and with the
// update's checks: the data source, the region rule, the common texts and
// the way out of the flash work.
#include <cstdint>

#include "driver/exit_codes.h"

extern uint16_t source_is_buffer;  // 1: data from work_buffer, 0: from rom_file

// nullptr when the region lies inside the chip, keeps the chip's step and,
// for a file source, lies inside the ROM file; otherwise the refusal text.
const char* region_refusal(uint32_t offset, uint32_t length, bool from_buffer, uint16_t no_erase);

// Writes the label the byte-programming families show their addresses behind.
void show_programming_label();

// Writes "File Reading in Failure" and moves on a line; returns 51.
uint16_t report_short_read();

// Sets the lockout back and ends the process from inside the flash work.
[[noreturn]] void end_flash_work(uint16_t code);
