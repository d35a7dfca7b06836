#include "image/combined_area.h"

#include <algorithm>
#include <cstdio>

#include "driver/run_state.h"
#include "flash/flash.h"
#include "image/area_map.h"
#include "image/update_ranges.h"
#include "machine/flash_bus.h"

namespace {

constexpr uint32_t FILE_PIECE = 8192;

uint32_t area_length() { return file_area_map.dmi_length; }

// The update refuses areas beyond block_buffer before this runs; the bound keeps it so.
uint32_t loaded_length() { return std::min(area_length(), BLOCK_BUFFER_SIZE); }

bool taken(uint8_t type, bool take_dmi, bool take_escd) {
    return (type == PAGE_TYPE_DMI && take_dmi) || (type == PAGE_TYPE_ESCD && take_escd);
}

// Appends the taken pages of block_buffer to work_buffer at `out`; stops when it is full.
uint32_t append_pages(uint32_t out, bool take_dmi, bool take_escd) {
    for (uint32_t page = 0; page < loaded_length() / AREA_PAGE_SIZE; ++page) {
        const uint8_t* source = block_buffer + page * AREA_PAGE_SIZE;
        if (!taken(source[0], take_dmi, take_escd)) continue;
        if (out + AREA_PAGE_SIZE > WORK_BUFFER_SIZE) break;
        std::copy_n(source, AREA_PAGE_SIZE, work_buffer + out);
        out += AREA_PAGE_SIZE;
    }
    return out;
}

}  // namespace

void load_file_combined_area() {
    std::fill_n(block_buffer, BLOCK_BUFFER_SIZE, 0xFF);
    std::fseek(rom_file, static_cast<long>(file_area_map.dmi_start + rom_file_size), SEEK_SET);
    // A piece that comes up short leaves the pages it missed erased; they are dropped.
    for (uint32_t piece = 0; piece < loaded_length() / FILE_PIECE; ++piece)
        std::fread(block_buffer + piece * FILE_PIECE, 1, FILE_PIECE, rom_file);
}

void load_chip_combined_area() {
    std::fill_n(block_buffer, BLOCK_BUFFER_SIZE, 0xFF);
    hook_open();
    flash_read(block_buffer, flash_size, chip_offset(file_area_map.dmi_start), loaded_length());
    hook_close();
}

uint32_t kept_page_count(bool take_dmi, bool take_escd) {
    uint32_t count = 0;
    for (uint32_t page = 0; page < loaded_length() / AREA_PAGE_SIZE; ++page)
        if (taken(block_buffer[page * AREA_PAGE_SIZE], take_dmi, take_escd)) ++count;
    return count;
}

void rebuild_combined_area(bool dmi_from_file, bool escd_from_file) {
    std::fill_n(work_buffer, WORK_BUFFER_SIZE, 0xFF);
    load_file_combined_area();
    uint32_t out = append_pages(0, dmi_from_file, escd_from_file);
    load_chip_combined_area();
    append_pages(out, !dmi_from_file, !escd_from_file);
}
