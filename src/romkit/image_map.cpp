/*
 * Turns a parsed image report into a map of regions sorted by offset and covering the whole file.
 * The named regions are the boot block, decompression block, DMI/ESCD areas and modules. These are
 * collected first, clipped to the image and sorted. Each stretch they leave uncovered is then
 * split into free FFh runs and unknown data, and the list is sorted again.
 */
#include "romkit/image_map.h"

#include <algorithm>

#include "romkit/bios_segment.h"
#include "romkit/decomp_block.h"

namespace romkit {
namespace {

// Shorter runs of FFh between unknown bytes are part of the unknown data.
constexpr uint32_t SHORTEST_FREE_RUN = 16;

void add_clipped(std::vector<MapRegion>& regions, uint32_t size, MapRegion region) {
    // Regions that start at or past the end, or are empty, are dropped. The others are cut to end
    // at the image end.
    if (region.offset >= size || region.length == 0) return;
    region.length = std::min(region.length, size - region.offset);
    regions.push_back(std::move(region));
}

// The area map gives physical addresses; the image sits at the top of the 4 GB space.
void add_area(std::vector<MapRegion>& regions, uint32_t size, RegionKind kind, uint32_t start, uint32_t length) {
    // Adding size wraps in 32 bits: a boot block starting at FFFFC000h in a 256 KB image maps to
    // 3C000h.
    add_clipped(regions, size, {kind, {}, start + size, length});
}

// A module ends with its data, and with the zero byte that closes its
// archive when one follows; the main module's checksum byte stands behind that.
uint64_t module_end(std::span<const uint8_t> image, const ImageReport& report, const ModuleHeader& h, bool main) {
    const MainChecksum& checksum = report.checksum;
    if (main && (checksum.status == MainChecksum::ok || checksum.status == MainChecksum::wrong))
        return uint64_t(h.offset) + checksum.range + 1;
    const uint64_t end = uint64_t(h.data_offset) + h.data_length;
    return end < image.size() && image[end] == 0 ? end + 1 : end;
}

void add_named(std::vector<MapRegion>& regions, std::span<const uint8_t> image, const ImageReport& report) {
    const uint32_t size = report.size;
    const DecompReport& decomp = report.decomp;
    if (decomp.map_known) {
        const Areas& a = decomp.map;
        add_area(regions, size, RegionKind::boot_block, a.bootblock_start, a.bootblock_length);
        if (a.combined) {
            add_area(regions, size, RegionKind::combined_area, a.dmi_start, a.dmi_length);
        } else {
            add_area(regions, size, RegionKind::escd_area, a.escd_start, a.escd_length);
            add_area(regions, size, RegionKind::dmi_area, a.dmi_start, a.dmi_length);
        }
    } else if (size >= BOOT_BLOCK_SIZE) {
        // Without a map the processor still starts in the top 16 KB.
        add_clipped(regions, size, {RegionKind::boot_block, {}, size - BOOT_BLOCK_SIZE, BOOT_BLOCK_SIZE});
    }
    if (decomp.found) add_clipped(regions, size, {RegionKind::decomp_block, {}, decomp.offset, DECOMP_BLOCK_SIZE});
    for (const ModuleReport& m : report.modules) {
        const ModuleHeader& h = m.header;
        const bool main = report.main_offset && *report.main_offset == h.offset;
        add_clipped(regions, size,
                    {main ? RegionKind::main_module : RegionKind::module, h.name, h.offset,
                     uint32_t(std::min<uint64_t>(module_end(image, report, h, main), size) - h.offset)});
    }
}

void add_gap(std::vector<MapRegion>& regions, std::span<const uint8_t> image, uint32_t from, uint32_t to) {
    std::vector<MapRegion> runs;
    uint32_t at = from;
    while (at < to) {
        const bool blank = image[at] == 0xFF;
        uint32_t end = at;
        while (end < to && (image[end] == 0xFF) == blank) ++end;
        // A short FFh run stays free only where it touches an end of the gap, and neighbouring
        // runs of one kind merge. So 5 data bytes, 3 FFh and 5 data bytes become one 13-byte
        // unknown region.
        const bool kept_blank = blank && (end - at >= SHORTEST_FREE_RUN || at == from || end == to);
        const RegionKind kind = kept_blank ? RegionKind::free : RegionKind::unknown;
        if (!runs.empty() && runs.back().kind == kind) runs.back().length += end - at;
        else runs.push_back({kind, {}, at, end - at});
        at = end;
    }
    regions.insert(regions.end(), runs.begin(), runs.end());
}

}  // namespace

std::vector<MapRegion> image_regions(std::span<const uint8_t> image, const ImageReport& report) {
    std::vector<MapRegion> regions;
    add_named(regions, image, report);
    auto by_offset = [](const MapRegion& a, const MapRegion& b) { return a.offset < b.offset; };
    std::stable_sort(regions.begin(), regions.end(), by_offset);
    // Gaps are appended behind the named regions, so only the first `named` entries are walked.
    // covered keeps the furthest end seen, so overlapping named regions leave no false gap.
    const size_t named = regions.size();
    uint32_t covered = 0;
    for (size_t i = 0; i < named; ++i) {
        if (regions[i].offset > covered) add_gap(regions, image, covered, regions[i].offset);
        covered = std::max(covered, regions[i].offset + regions[i].length);
    }
    if (covered < image.size()) add_gap(regions, image, covered, uint32_t(image.size()));
    std::stable_sort(regions.begin(), regions.end(), by_offset);
    return regions;
}

const char* region_kind_text(RegionKind kind) {
    switch (kind) {
    case RegionKind::boot_block: return "boot block";
    case RegionKind::decomp_block: return "decompression block";
    case RegionKind::main_module: return "main BIOS module";
    case RegionKind::module: return "module";
    case RegionKind::dmi_area: return "DMI area";
    case RegionKind::escd_area: return "ESCD area";
    case RegionKind::combined_area: return "combined area";
    case RegionKind::free: return "free (FFh)";
    case RegionKind::unknown: return "unknown";
    }
    // Reached only for a value outside the listed kinds.
    return "";
}

}  // namespace romkit
