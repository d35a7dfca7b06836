#pragma once
// The landmarks near the top of an image: the decompression block and the
// area-map records inside it.
#include <cstdint>
#include <span>

#include "flash/flash.h"
#include "image/area_map.h"

constexpr uint32_t DECOMP_BLOCK_SIZE = 4096;

using DecompBlock = std::span<uint8_t, DECOMP_BLOCK_SIZE>;
using ConstDecompBlock = std::span<const uint8_t, DECOMP_BLOCK_SIZE>;

// Copies the lowest marked 4 KB block of the last 64 KB; false when none is marked.
bool locate_chip_decomp_block(DecompBlock destination);
bool locate_file_decomp_block(DecompBlock destination);

// True when a usable "*BBSS*" record filled `map`; `map` is untouched otherwise.
bool parse_bbss_record(ConstDecompBlock block, AreaMap& map);
// A "*BBSN*" record turns the map into one combined area; without one, `combined` is 0.
void parse_bbsn_record(ConstDecompBlock block, AreaMap& map);
