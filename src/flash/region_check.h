#pragma once
// The regions the engine agrees to write.
#include <cstdint>

// nullptr when the region lies inside the chip, keeps the chip's step and,
// for a file source, lies inside the ROM file; otherwise the refusal text.
const char* region_refusal(uint32_t offset, uint32_t length, bool from_buffer, uint16_t no_erase);
