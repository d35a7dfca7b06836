#pragma once
// Draws an image's regions: for the terminal (one row per 64 KB, one cell
// per 1 KB, a legend of offsets and lengths) and as SVG.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "romkit/image_map.h"

namespace romkit {

// Colour only for a terminal, and never with NO_COLOR set.
bool colour_wanted();

// The picture and its legend; ANSI colours behind the letters when `colour`.
std::string map_text(std::span<const MapRegion> regions, uint32_t size, bool colour);

// The same map as a standalone SVG document headed by `title`.
std::string map_svg(std::span<const MapRegion> regions, uint32_t size, std::string_view title);

// The fill the SVGs give a kind of region.
std::string_view region_fill(RegionKind kind);

// Text for an SVG: markup characters as entities, bytes outside printable
// ASCII as \xNN (XML takes no control bytes).
std::string svg_escaped(std::string_view text);

}  // namespace romkit
