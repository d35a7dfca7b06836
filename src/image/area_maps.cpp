/*
 * Holds the area maps of the chip and of the ROM file.
 */
#include "image/area_map.h"

AreaMap flash_area_map;
AreaMap file_area_map;
