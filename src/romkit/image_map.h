#pragma once
// What lies where in an image or a chip: the regions `romkit map` and
// `vboard map` draw, read from the same report `romkit info` prints.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "romkit/image_report.h"

namespace romkit {

enum class RegionKind {
    boot_block,
    decomp_block,
    main_module,
    module,
    dmi_area,
    escd_area,
    combined_area,
    free,
    unknown
};

struct MapRegion {
    RegionKind kind = RegionKind::unknown;
    std::string name;  // the module's name; empty for the other kinds
    uint32_t offset = 0;
    uint32_t length = 0;
};

// The regions the report names, by offset; the bytes none of them covers
// become free (FFh) and unknown runs. Named regions may overlap when the
// image's own records disagree.
std::vector<MapRegion> image_regions(std::span<const uint8_t> image, const ImageReport& report);

// "boot block", "main BIOS module", "DMI area", ...
const char* region_kind_text(RegionKind kind);

}  // namespace romkit
