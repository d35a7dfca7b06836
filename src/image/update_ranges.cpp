/*
 * Derives the chip ranges an update writes from the file's area map, the sizes of file and chip,
 * and the size code read from the chip. The main range runs from the base up to the lowest kept
 * area at or above PROTECTED_FLOOR, or else up to the boot block. The gap range runs from the
 * higher area's end up to the boot block.
 */
#include "image/update_ranges.h"

#include <algorithm>

#include "driver/run_state.h"
#include "flash/chip_parts.h"
#include "flash/flash.h"
#include "image/area_map.h"
#include "machine/flash_bus.h"

namespace {

constexpr uint32_t SIZE_CODE_ADDRESS = 0xFFFFE059;
constexpr uint8_t SIZE_CODE_256K = 0x5A;
constexpr uint8_t SIZE_CODE_512K = 0x5B;
constexpr uint32_t IMAGE_128K = 131072;
constexpr uint32_t IMAGE_256K = 262144;
constexpr uint32_t MAIN_BASE_512K = 0xFFFA0000;

uint64_t area_end(uint32_t start, uint32_t length) { return uint64_t{start} + length; }

}  // namespace

uint32_t coded_image_size() {
    uint8_t code = 0;
    hook_open();
    flash_read(&code, flash_size, chip_offset(SIZE_CODE_ADDRESS), 1);
    hook_close();
    // Any code other than the two known ones reads as a 128 KB image.
    if (code == SIZE_CODE_256K) return IMAGE_256K;
    if (code == SIZE_CODE_512K) return CHIP_512K;
    return IMAGE_128K;
}

bool lower_half_blanked(uint32_t coded_size) {
    if (flash_size != CHIP_512K) return false;
    // Blanking applies only to a 512 KB chip, and then only when the chip and file maps disagree
    // on the combined layout or the coded size differs from the file size; for example, a 256 KB
    // code with a 512 KB file.
    return flash_area_map.combined != file_area_map.combined || coded_size != rom_file_size;
}

// Otherwise the image ends at the top of the address space, so a 256 KB file starts at 0xFFFC0000.
uint32_t main_base() { return rom_file_size == CHIP_512K ? MAIN_BASE_512K : static_cast<uint32_t>(0 - rom_file_size); }

ChipRegion main_region() {
    const AreaMap& map = file_area_map;
    const uint32_t base = main_base();
    const uint32_t boot = map.bootblock_start;
    uint32_t low = boot;
    if (map.escd_start >= PROTECTED_FLOOR && map.escd_start < low) low = map.escd_start;
    if (map.dmi_start >= PROTECTED_FLOOR && map.dmi_start < low) low = map.dmi_start;
    uint32_t end = low < base ? boot : low;
    if (map.combined != 0) end = map.dmi_start < base ? boot : map.dmi_start;
    if (end < base) return {chip_offset(base), 0};
    return {chip_offset(base), end - base};
}

ChipRegion gap_region() {
    const AreaMap& map = file_area_map;
    const uint32_t boot = map.bootblock_start;
    if (map.escd_start < PROTECTED_FLOOR || map.dmi_start < PROTECTED_FLOOR) return {chip_offset(boot), 0};
    // The end of whichever area reaches higher, so that overlapping areas are never written over.
    const uint64_t upper = std::max(area_end(map.dmi_start, map.dmi_length), area_end(map.escd_start, map.escd_length));
    if (upper >= boot) return {chip_offset(boot), 0};
    const uint32_t start = static_cast<uint32_t>(upper);
    return {chip_offset(start), boot - start};
}

bool takes_whole_chip_path() {
    const ChipPart* part = current_part();
    return part != nullptr && (part->flags & PART_WHOLE_CHIP) != 0 && (run_flags & FLAG_BOOTBLOCK_DIFFERS) != 0;
}
