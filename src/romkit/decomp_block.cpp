/*
 * Builds the 4 KB decompression block. block_with_marker fills it with generated code seeded from
 * a prefix, the model and the version, optionally writes the marker at the start, and zeroes the
 * rest of the first 40h bytes. build_decomp_block then places BBSS records, which say where the
 * DMI, ESCD and boot areas lie, and for combined areas a BBSN record. Each record starts on a
 * 16-byte boundary at least 20h bytes past the previous one. The decoy block carries a single BBSS
 * record with tail 00FFh at 40h.
 */
#include "romkit/decomp_block.h"

#include <algorithm>
#include <span>

#include "romkit/code_filler.h"
#include "romkit/f000_area.h"
#include "romkit/le_bytes.h"

namespace romkit {
namespace {

// The tail goes at +14, and the pages and lengths as 16-bit values from +18. With combined areas,
// DMI and ESCD both name the one combined area.
void put_bbss(std::span<uint8_t> b, uint32_t at, const ImageDesc& d, uint16_t tail) {
    std::fill_n(b.begin() + at, BBSS_SIZE, 0);
    std::copy_n("*BBSS*", 6, b.begin() + at);
    put16(b, at + 14, tail);
    uint16_t dmi_page = d.dmi_page, dmi_length = d.dmi_length;
    uint16_t escd_page = d.escd_page, escd_length = d.escd_length;
    if (d.combined) {
        dmi_page = escd_page = area_page(d.combined_start);
        // For example, combined_start F00F0000h and combined_end F00FFFFFh give page F0h and
        // length 10000h, which is cut to 16 bits as 0.
        dmi_length = escd_length = uint16_t(d.combined_end - d.combined_start + 1);
    }
    put16(b, at + 18, dmi_page);
    put16(b, at + 20, dmi_length);
    put16(b, at + 22, escd_page);
    put16(b, at + 24, escd_length);
    put16(b, at + 26, d.boot_page);
}

void put_bbsn(std::span<uint8_t> b, uint32_t at, const ImageDesc& d) {
    std::fill_n(b.begin() + at, BBSN_SIZE, 0);
    std::copy_n("*BBSN*", 6, b.begin() + at);
    // Either end can be written as zero on request, while the three pairs after it always carry
    // the real bounds.
    put32(b, at + 6, d.bbsn_start_zero ? 0 : d.combined_start);
    put32(b, at + 10, d.bbsn_end_zero ? 0 : d.combined_end);
    // The area counts from the top end, so every chip size names the same addresses.
    for (uint32_t pair = 0; pair < 3; ++pair) {
        put32(b, at + 14 + 8 * pair, d.combined_start);
        put32(b, at + 18 + 8 * pair, d.combined_end);
    }
}

std::vector<uint8_t> block_with_marker(const ImageDesc& d, const char* seed) {
    std::vector<uint8_t> b(DECOMP_BLOCK_SIZE);
    fill_code(b, std::string(seed) + d.model + ":" + d.version);
    if (d.marker) std::copy(DECOMP_MARKER.begin(), DECOMP_MARKER.end(), b.begin());
    // The bytes from the marker's end up to 40h are zeroed even when no marker was written.
    std::fill(b.begin() + DECOMP_MARKER.size(), b.begin() + 0x40, 0);
    return b;
}

}  // namespace

// Pages are 4 KB counted from F0000000h, e.g. F00F0000h gives F0h.
uint16_t area_page(uint32_t phys) { return uint16_t((phys - 0xF0000000u) >> 12); }

std::vector<uint8_t> build_decomp_block(const ImageDesc& d) {
    auto b = block_with_marker(d, "decomp:");
    uint32_t at = d.bbss_offset;
    if (d.bbss) {
        put_bbss(b, at, d, d.bbss_tail);
        // An unusable first record must stop the reader even with a good one behind it.
        if (d.bbss_tail != 0xFFFF) put_bbss(b, at = (at + 0x20 + 15) / 16 * 16, d, 0xFFFF);
    }
    // The BBSN record goes after the last BBSS record written, or after bbss_offset when there is
    // none.
    if (d.combined) put_bbsn(b, (at + 0x20 + 15) / 16 * 16, d);
    return b;
}

std::vector<uint8_t> build_decoy_block(const ImageDesc& d) {
    auto b = block_with_marker(d, "decoy:");
    put_bbss(b, 0x40, d, 0x00FF);
    return b;
}

}  // namespace romkit
