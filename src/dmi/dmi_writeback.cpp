#include <algorithm>
#include <cstring>
#include <span>

#include "dmi/dmi.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "image/area_map.h"
#include "image/combined_area.h"
#include "machine/flash_bus.h"
#include "machine/platform.h"
#include "machine/startup.h"

namespace {

constexpr uint32_t PAGE_DATA_OFFSET = 8;
constexpr uint32_t PAGE_DATA_SIZE = AREA_PAGE_SIZE - PAGE_DATA_OFFSET;

// A map read from a damaged chip can name an area outside it; such an area is never touched.
bool area_inside_chip(uint32_t start, uint32_t length, const char* name) {
    uint64_t offset = chip_offset(start);
    if (length != 0 && offset + length <= flash_size) return true;
    stdout_write("The ");
    stdout_write(name);
    stdout_write(" area of the flash is unknown; it is left unchanged.\n");
    return false;
}

// The combined area must fit block_buffer; larger maps are refused, not cut.
bool copy_combined_area(uint32_t start, uint32_t length) {
    if (!area_inside_chip(start, length, "DMI/ESCD")) return false;
    if (length > BLOCK_BUFFER_SIZE) {
        stdout_write("The DMI/ESCD area is larger than 64 KB; it is left unchanged.\n");
        return false;
    }
    hook_open();
    flash_read(block_buffer, flash_size, chip_offset(start), length);
    hook_close();
    return true;
}

// Index of the first page of `type` among the area's whole pages, or -1.
int32_t first_page_of_type(uint32_t area_length, uint8_t type) {
    for (uint32_t page = 0; page < area_length / AREA_PAGE_SIZE; ++page)
        if (block_buffer[page * AREA_PAGE_SIZE] == type) return int32_t(page);
    return -1;
}

// Puts the DMI record's data together in work_buffer; pages past the area
// and data past the block are left out. A record cut short is read against
// FFh, never against what an earlier step left in the buffer.
void gather_dmi_record(uint32_t area_length) {
    std::memset(work_buffer, 0xFF, DMI_BLOCK_SIZE);
    int32_t first = first_page_of_type(area_length, PAGE_TYPE_DMI);
    uint32_t page_count = first < 0 ? 0 : block_buffer[uint32_t(first) * AREA_PAGE_SIZE + 4];
    if (page_count == 0) return;
    uint32_t last_page = std::min(uint32_t(first) + page_count, area_length / AREA_PAGE_SIZE);
    uint32_t gathered = 0;
    for (uint32_t page = uint32_t(first); page < last_page && gathered < DMI_BLOCK_SIZE; ++page) {
        const uint8_t* p = block_buffer + page * AREA_PAGE_SIZE;
        uint32_t count = std::min({uint32_t(p[1]), PAGE_DATA_SIZE, DMI_BLOCK_SIZE - gathered});
        std::memcpy(work_buffer + gathered, p + PAGE_DATA_OFFSET, count);
        gathered += count;
    }
}

// A split DMI area must hold the whole block read back into work_buffer.
bool split_dmi_area_usable() {
    if (!area_inside_chip(flash_area_map.dmi_start, flash_area_map.dmi_length, "DMI")) return false;
    if (flash_area_map.dmi_length > WORK_BUFFER_SIZE) {
        stdout_write("The DMI area is larger than 32 KB; it is left unchanged.\n");
        return false;
    }
    return true;
}

}  // namespace

uint16_t dmi_apply(uint8_t* block, uint32_t block_size) {
    uint16_t result = dmi_rebuild(block, block_size);
    if (result == 1) dmi_write_block();
    return result;
}

uint16_t dmi_update() {
    if (flash_area_map.combined) {
        if (!copy_combined_area(flash_area_map.dmi_start, flash_area_map.dmi_length)) return 2;
        gather_dmi_record(flash_area_map.dmi_length);
        return dmi_apply(work_buffer, DMI_BLOCK_SIZE);
    }
    if (!split_dmi_area_usable()) return 2;
    read_dmi_area(work_buffer);
    // A block longer than its area would be cut when written back.
    return dmi_apply(work_buffer, std::min(DMI_BLOCK_SIZE, flash_area_map.dmi_length));
}

void dmi_write_block() {
    if (flash_area_map.combined) {
        smi_block_transfer(std::span<const uint8_t>(work_buffer, WORK_BUFFER_SIZE));
        return;
    }
    write_flash_region(chip_offset(flash_area_map.dmi_start), flash_area_map.dmi_length, WRITE_FROM_BUFFER, 0);
}

void dmi_clear() {
    if (!flash_area_map.combined && !split_dmi_area_usable()) return;
    // The whole buffer, so that an area longer than the block is erased behind it.
    std::memset(work_buffer, 0xFF, WORK_BUFFER_SIZE);
    dmi_init_block(work_buffer);
    dmi_write_block();
}

void escd_clear() {
    uint32_t length = flash_area_map.escd_length;
    if (!flash_area_map.combined) {
        if (!area_inside_chip(flash_area_map.escd_start, length, "ESCD")) return;
        std::memset(work_buffer, 0xFF, std::min(length, WORK_BUFFER_SIZE));
        write_flash_region(chip_offset(flash_area_map.escd_start), length, WRITE_FROM_BUFFER, 0);
        return;
    }
    if (!copy_combined_area(flash_area_map.escd_start, length)) return;
    int32_t first = first_page_of_type(length, PAGE_TYPE_ESCD);
    if (first < 0) return;
    uint32_t start = uint32_t(first) * AREA_PAGE_SIZE;
    uint32_t record_length = uint32_t(block_buffer[start + 4]) * AREA_PAGE_SIZE;
    // A record said to run past the area ends at the area's end.
    record_length = std::min(record_length, length - start);
    if (record_length == 0) return;
    if (record_length > WORK_BUFFER_SIZE) {
        stdout_write("The ESCD record is larger than 32 KB; it is left unchanged.\n");
        return;
    }
    for (uint32_t j = 0; j < record_length; ++j) work_buffer[j] = j % AREA_PAGE_SIZE == 0 ? 0 : block_buffer[start + j];
    write_flash_region(chip_offset(flash_area_map.escd_start) + start, record_length, WRITE_FROM_BUFFER, 1);
}
