#include <cstdio>

#include "console/console.h"
#include "driver/run_state.h"
#include "flash/family_choice.h"
#include "flash/flash.h"
#include "flash/flash_families.h"
#include "flash/region_check.h"

uint16_t source_is_buffer = 0;

namespace {

void seek_region_start(uint32_t offset) {
    // File and chip meet at their tops; the region check keeps this inside the file.
    const uint32_t position = offset + rom_file_size - flash_size;
    std::fseek(rom_file, static_cast<long>(position), SEEK_SET);
}

uint16_t run_family(Family family, uint32_t offset, uint32_t length, uint16_t no_erase) {
    switch (family) {
    case Family::page:
        return write_page_family(offset, length, no_erase);
    case Family::sector:
        return write_sector_family(offset, length, no_erase);
    case Family::sector_b:
        return write_sector_family_b(offset, length, no_erase);
    case Family::sst28:
        return write_sst28_family(offset, length, no_erase);
    case Family::boot_block:
        return write_boot_block_family(offset, length, no_erase);
    case Family::fwh:
        return write_fwh_family(offset, length, no_erase);
    case Family::uniform:
        return write_uniform_family(offset, length, no_erase);
    case Family::none:
        break;
    }
    return EXIT_NO_ALGORITHM;
}

}  // namespace

void write_flash_region(uint32_t offset, uint32_t length, uint16_t flags, uint16_t no_erase) {
    source_is_buffer = flags & WRITE_FROM_BUFFER;

    const Family family = chip_family(chip_type);
    if (family == Family::none) {
        con_report_error("Error -- Flash Type Unknown");
        end_flash_work(EXIT_NO_ALGORITHM);
    }
    // Refused before anything is erased, so a bad caller cannot touch bytes it did not name.
    if (const char* refusal = region_refusal(offset, length, source_is_buffer != 0, no_erase)) {
        con_report_error(refusal);
        end_flash_work(EXIT_BAD_REGION);
    }

    if (!source_is_buffer) seek_region_start(offset);
    con_hide_cursor();
    const uint16_t code = run_family(family, offset, length, no_erase);
    if (code != 0) end_flash_work(code);
    if (!source_is_buffer) seek_region_start(offset);
    verify_flash_region(offset, length);
    con_show_cursor();
}
