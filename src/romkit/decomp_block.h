#pragma once
// The decompression block: its marker and the records that say where the
// DMI, ESCD and boot-block areas lie.
#include <cstdint>
#include <string_view>
#include <vector>

#include "romkit/image_desc.h"

namespace romkit {

constexpr std::string_view DECOMP_MARKER = "= Ziviz Decompression Bios =";
constexpr uint32_t DECOMP_BLOCK_SIZE = 4096;
constexpr uint32_t BBSS_SIZE = 28;
constexpr uint32_t BBSN_SIZE = 38;

// Page number of a physical address in the records' F0000000h-based pages.
uint16_t area_page(uint32_t phys);

// The 4 KB block from its marker on.
std::vector<uint8_t> build_decomp_block(const ImageDesc& desc);

// A block above the real one whose only record is unusable.
std::vector<uint8_t> build_decoy_block(const ImageDesc& desc);

}  // namespace romkit
