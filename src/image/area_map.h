#pragma once
// Where the DMI, ESCD and boot-block areas lie, read from the decompression
// block of the chip and of the ROM file. Positions are physical addresses.
#include <cstdint>

struct AreaMap {
    uint32_t dmi_start = 0;
    uint32_t dmi_length = 0;
    uint32_t escd_start = 0;
    uint32_t escd_length = 0;
    uint32_t bootblock_start = 0;
    uint32_t bootblock_length = 0;
    uint8_t combined = 0;
};

extern AreaMap flash_area_map;
extern AreaMap file_area_map;
