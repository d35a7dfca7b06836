#pragma once
// The board's own data in the flash: the DMI block, the ESCD data and the
// combined area of 256-byte pages that can hold both.
#include <cstdint>
#include <span>
#include <vector>

#include "romkit/image_desc.h"

namespace romkit {

constexpr uint32_t DMI_BLOCK_BYTES = 4096;
constexpr uint32_t PAGE_SIZE = 256;
constexpr uint32_t PAGE_DATA = 248;
constexpr uint8_t PAGE_ESCD = 3;
constexpr uint8_t PAGE_DMI = 4;

// The 4096-byte DMI block ("ADFD", used length, checksum, index, data, FFh).
std::vector<uint8_t> build_dmi_block(const ImageDesc& desc);

// The block's used length, or 0 when it carries no signature.
uint32_t dmi_used_length(std::span<const uint8_t> block);

// The ESCD data the firmware keeps (its used length only).
std::vector<uint8_t> build_escd_data(const ImageDesc& desc);

// Fills a combined area: one record of pages for each kind of data present,
// in the order and at the pages the description asks for.
void fill_combined_area(std::span<uint8_t> area, std::span<const uint8_t> dmi, std::span<const uint8_t> escd,
                        const ImageDesc& desc);

}  // namespace romkit
