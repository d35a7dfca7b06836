#pragma once
// The combined DMI/ESCD area: 256-byte pages typed by their first byte,
// rebuilt page by page from the file's and the chip's copies.
#include <cstdint>

constexpr uint32_t AREA_PAGE_SIZE = 256;
constexpr uint8_t PAGE_TYPE_ESCD = 3;
constexpr uint8_t PAGE_TYPE_DMI = 4;
constexpr uint32_t MAX_KEPT_PAGES = 128;  // what work_buffer holds

// The file's copy of the area (whole 8 KB pieces of it) into block_buffer, FFh elsewhere.
void load_file_combined_area();
// The chip's copy of the area, at the file map's place, into block_buffer.
void load_chip_combined_area();
// Pages of the copy in block_buffer whose type is taken from this source.
uint32_t kept_page_count(bool take_dmi, bool take_escd);

// Packs the taken pages into work_buffer: first the file's, then the chip's, FFh behind.
void rebuild_combined_area(bool dmi_from_file, bool escd_from_file);
