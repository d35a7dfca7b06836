/*
 * Checks, before anything is written, that every range the update will write lies inside the chip
 * and the file and passes the write engine's own region check. The boot block, main and gap ranges
 * come first. Then comes either the combined DMI/ESCD area or the DMI and ESCD areas apart, and
 * the whole-chip path adds a 32 KB limit on the areas it saves. The first failure prints its
 * message and returns EXIT_AREA_MAP; the file-size check returns EXIT_FILE_SIZE instead.
 */
#include "image/update_limits.h"

#include <algorithm>
#include <cstdio>

#include "console/console.h"
#include "driver/exit_codes.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "flash/write_engine.h"
#include "image/area_map.h"
#include "image/combined_area.h"
#include "image/image_layout.h"
#include "image/update_ranges.h"

namespace {

constexpr uint32_t COMBINED_LIMIT = 65536;
constexpr uint32_t SAVED_LIMIT = 32768;
constexpr uint64_t ADDRESS_SPACE = uint64_t{1} << 32;

uint16_t refuse(const char* what, const char* reason) {
    char message[96];
    std::snprintf(message, sizeof message, "Error !!! The %s %s.", what, reason);
    return console_error(message, EXIT_AREA_MAP);
}

bool inside_chip(uint32_t start, uint32_t length) {
    const uint32_t offset = chip_offset(start);
    return offset < flash_size && length <= flash_size - offset;
}

// The physical start plus the file size wraps to a position below the file size only when the area
// starts inside the file's top-aligned image. With a 256 KB file, 0xFFFFE000 gives 3E000h, while
// 0xFFFB0000 gives 0xFFFF0000 and is refused.
bool inside_file(uint32_t start, uint32_t length) {
    const uint32_t position = start + rom_file_size;
    return position < rom_file_size && length <= rom_file_size - position;
}

// The engine's own rule for a region, so that it never refuses one half-way through the update.
bool writable(ChipRegion region, bool from_buffer) {
    return region.length == 0 || region_refusal(region.offset, region.length, from_buffer, 0) == nullptr;
}

// An area the update writes or keeps: 0, or the exit code after its message.
uint16_t check_area(const char* what, uint32_t start, uint32_t length, bool from_file) {
    if (length == 0) return 0;
    if (!inside_chip(start, length)) return refuse(what, "lies outside the flash");
    if (from_file && !inside_file(start, length)) return refuse(what, "lies outside the ROM file");
    if (!writable({chip_offset(start), length}, !from_file))
        return refuse(what, "does not fit the flash's erase blocks");
    return 0;
}

uint16_t check_ranges() {
    const uint32_t boot = file_area_map.bootblock_start;
    if (!inside_chip(boot, BOOT_BLOCK_SIZE)) return refuse("boot block", "lies outside the flash");
    if (!inside_file(boot, BOOT_BLOCK_SIZE)) return refuse("boot block", "lies outside the ROM file");
    if (boot < main_base()) return refuse("boot block", "lies below the main BIOS range");
    if (!writable({chip_offset(boot), BOOT_BLOCK_SIZE}, false))
        return refuse("boot block", "does not fit the flash's erase blocks");
    if (!writable(main_region(), false) || !writable(gap_region(), false))
        return refuse("main BIOS range", "does not fit the flash's erase blocks");
    return 0;
}

// A saved area is read from the chip and written back from work_buffer, so it is checked as a
// buffer write. An area taken from the file is checked again as a file write.
uint16_t check_split_area(const char* what, uint32_t start, uint32_t length, bool from_file, bool saved) {
    // A kept area in the top 64 KB bounds the main and gap ranges; it must end inside the chip.
    if (start >= PROTECTED_FLOOR && uint64_t{start} + length > ADDRESS_SPACE)
        return refuse(what, "lies outside the flash");
    if (saved && length > SAVED_LIMIT) return refuse(what, "is larger than 32 KB");
    if (saved) {
        if (uint16_t refused = check_area(what, start, length, false); refused != 0) return refused;
    }
    if (from_file) return check_area(what, start, length, true);
    return 0;
}

uint16_t check_combined_area(bool dmi_from_file, bool escd_from_file, bool saved) {
    const char* what = "DMI/ESCD area";
    const uint32_t start = file_area_map.dmi_start;
    const uint32_t length = file_area_map.dmi_length;
    if (length > COMBINED_LIMIT) return refuse(what, "is larger than 64 KB");
    if (saved && length > SAVED_LIMIT) return refuse(what, "is larger than 32 KB");
    // An empty combined area passes without any chip, file, erase-block or page check.
    if (length == 0) return 0;
    if (!inside_chip(start, length)) return refuse(what, "lies outside the flash");
    if (!inside_file(start, length)) return refuse(what, "lies outside the ROM file");
    const uint32_t offset = chip_offset(start);
    // The area is split the same way write_dmi_escd splits it: the first buffer's worth and the
    // rest, both written from work_buffer.
    const uint32_t first = std::min(length, WORK_BUFFER_SIZE);
    if (!writable({offset, first}, true) || !writable({offset + first, length - first}, true))
        return refuse(what, "does not fit the flash's erase blocks");
    // Pages are counted the way rebuild_combined_area takes them: the file's copy gives the types
    // the options take from the file, and the chip's copy gives the others. A 16 KB area may then
    // keep at most 64 pages.
    load_file_combined_area();
    uint32_t pages = kept_page_count(dmi_from_file, escd_from_file);
    load_chip_combined_area();
    pages += kept_page_count(!dmi_from_file, !escd_from_file);
    // The packed pages must fit work_buffer and the area they are written back to.
    if (pages > std::min(MAX_KEPT_PAGES, length / AREA_PAGE_SIZE)) return refuse(what, "has too many pages to keep");
    return 0;
}

}  // namespace

uint16_t check_file_fits_chip() {
    if (rom_file_size <= flash_size) return 0;
    return console_error("Error !!! File Size Failure.", EXIT_FILE_SIZE);
}

uint16_t check_update_limits() {
    const bool dmi_from_file = (run_flags & FLAG_CDMI) != 0;
    const bool escd_from_file = (run_flags & FLAG_CESCD) != 0;
    // saved is true exactly when run_update will take the whole-chip path, so the areas are
    // checked against the path that will actually run.
    const bool saved = takes_whole_chip_path();
    if (uint16_t refused = check_ranges(); refused != 0) return refused;
    if (file_area_map.combined != 0) return check_combined_area(dmi_from_file, escd_from_file, saved);
    if (uint16_t refused =
            check_split_area("DMI area", file_area_map.dmi_start, file_area_map.dmi_length, dmi_from_file, saved);
        refused != 0) {
        return refused;
    }
    return check_split_area("ESCD area", file_area_map.escd_start, file_area_map.escd_length, escd_from_file, saved);
}
