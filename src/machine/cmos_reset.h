#pragma once
// CMOS checksum invalidation and the keyboard-controller reset.
#include <cstdint>

uint8_t cmos_read(uint8_t reg);
void cmos_write(uint8_t reg, uint8_t value);
void cmos_wait_ready();
void cmos_invalidate_checksum();
void machine_reset();
