#pragma once
// The running BIOS's segment F000h as two places carry it: the decompressed
// main system BIOS and the boot block.
#include <cstdint>
#include <vector>

#include "romkit/image_desc.h"

namespace romkit {

constexpr uint32_t MODEL_OFFSET = 0xECE0;      // in segment F000h
constexpr uint32_t SIZE_CODE_OFFSET = 0xE059;  // in segment F000h, boot block only
constexpr uint32_t BOOT_BLOCK_SIZE = 0x4000;

// The 128 KB main system BIOS (offset k stands for physical E0000h + k).
std::vector<uint8_t> build_main_bios(const ImageDesc& desc);

// The 16 KB boot block, which stands at F000h:C000h when the board boots from it.
std::vector<uint8_t> build_boot_block(const ImageDesc& desc, uint8_t size_code);

}  // namespace romkit
