/*
 * Builds the board's own data: a DMI block of an index followed by item values, an ESCD image with
 * a fixed header, and a combined area of 256-byte pages. The first two come out as byte vectors
 * that fill_combined_area copies in as page records through put_record. Each record starts at the
 * page the description names, or right after the one before. Any block or area that is too small
 * throws BuildError.
 */
#include "romkit/board_data.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "romkit/bios_segment.h"
#include "romkit/code_filler.h"
#include "romkit/f000_area.h"
#include "romkit/le_bytes.h"

namespace romkit {
namespace {

uint8_t hex_value(char c) {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    // Folds 'A'-'F' to lower case with 20h, so both cases give 10 to 15.
    return uint8_t((c | 0x20) - 'a' + 10);
}

std::vector<uint8_t> item_bytes(const DmiItemDesc& item) {
    std::vector<uint8_t> v;
    // With bit 7 of the id set, the value is hex text at two characters a byte: "1A2B" gives 1Ah
    // 2Bh, and an odd last character is dropped. Otherwise the text is kept with a NUL after it.
    if (item.id & 0x80) {
        for (size_t i = 0; i + 1 < item.value.size(); i += 2)
            v.push_back(uint8_t(hex_value(item.value[i]) << 4 | hex_value(item.value[i + 1])));
    } else {
        v.assign(item.value.begin(), item.value.end());
        v.push_back(0);
    }
    return v;
}

// Pages of one record: type, data count, page count in the first page, data from byte 8.
uint32_t put_record(std::span<uint8_t> area, uint32_t page, uint8_t type, std::span<const uint8_t> data) {
    // Each page carries 248 data bytes, and a record has at least one page even with no data. For
    // example, 300 bytes take two pages: 248 bytes in the first and 52 in the second.
    uint32_t pages = std::max<uint32_t>(1, uint32_t((data.size() + PAGE_DATA - 1) / PAGE_DATA));
    // The page count has to fit the single byte 4 of the first page.
    if ((page + pages) * PAGE_SIZE > area.size() || pages > 255)
        throw BuildError("the combined area is too small for its records");
    for (uint32_t i = 0; i < pages; ++i) {
        auto p = area.subspan((page + i) * PAGE_SIZE, PAGE_SIZE);
        uint32_t from = i * PAGE_DATA;
        uint32_t n =
            std::min<uint32_t>(PAGE_DATA, uint32_t(data.size()) - std::min<uint32_t>(from, uint32_t(data.size())));
        std::fill(p.begin(), p.begin() + 8, 0);
        p[0] = type;
        p[1] = uint8_t(n);
        p[4] = i == 0 ? uint8_t(pages) : 0;
        std::copy_n(data.begin() + from, n, p.begin() + 8);
    }
    // This is the next free page, where fill_combined_area starts the following record by default.
    return page + pages;
}

}  // namespace

std::vector<uint8_t> build_dmi_block(const ImageDesc& d) {
    std::vector<uint8_t> block(DMI_BLOCK_BYTES, 0xFF);
    if (d.dmi == DmiContent::erased) return block;
    std::vector<DmiItemDesc> items = d.dmi == DmiContent::items ? d.dmi_items : std::vector<DmiItemDesc>{};
    std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.id < b.id; });
    // Values start after the 8-byte header, one 4-byte entry per item and the terminator entry, so
    // two items put the first value at byte 20.
    uint32_t n = 8 + 4 * uint32_t(items.size() + 1);
    if (n > DMI_BLOCK_BYTES) throw BuildError("too many DMI items");
    std::memcpy(block.data(), "ADFD", 4);
    for (size_t i = 0; i < items.size(); ++i) {
        auto value = item_bytes(items[i]);
        if (n + value.size() > DMI_BLOCK_BYTES) throw BuildError("the DMI items do not fit the 4096-byte block");
        uint32_t e = 8 + 4 * uint32_t(i);
        // The id is stored high byte first; the offset of its value is stored through put16.
        block[e] = uint8_t(items[i].id >> 8);
        block[e + 1] = uint8_t(items[i].id);
        put16(block, e + 2, uint16_t(n));
        std::copy(value.begin(), value.end(), block.begin() + n);
        n += uint32_t(value.size());
    }
    // The terminator entry has id 0 and points at the end of the data, which bytes 4-5 also hold
    // as the used length.
    uint32_t end = 8 + 4 * uint32_t(items.size());
    block[end] = block[end + 1] = 0;
    put16(block, end + 2, uint16_t(n));
    put16(block, 4, uint16_t(n));
    // Zeroed first, so the checksum byte does not count toward its own sum.
    block[6] = 0;
    block[6] = uint8_t(-byte_sum(std::span<const uint8_t>(block).first(n)));
    return block;
}

uint32_t dmi_used_length(std::span<const uint8_t> block) {
    if (block.size() < 8 || std::memcmp(block.data(), "ADFD", 4) != 0) return 0;
    return std::min<uint32_t>(get16(block, 4), uint32_t(block.size()));
}

std::vector<uint8_t> build_escd_data(const ImageDesc& d) {
    std::vector<uint8_t> escd(d.escd_size);
    fill_code(escd, "escd:" + d.model + ":" + d.version);
    put16(escd, 0, d.escd_size);
    std::memcpy(escd.data() + 2, "ACFG", 4);
    escd[6] = 0x01;  // version 2.01
    escd[7] = 0x02;
    escd[8] = 3;  // boards recorded
    std::fill(escd.begin() + 9, escd.begin() + 12, 0);
    return escd;
}

void fill_combined_area(std::span<uint8_t> area, std::span<const uint8_t> dmi, std::span<const uint8_t> escd,
                        const ImageDesc& d) {
    std::fill(area.begin(), area.end(), 0xFF);
    struct Record {
        uint8_t type;
        std::span<const uint8_t> data;
        std::optional<uint8_t> page;
    };
    Record order[2] = {{PAGE_DMI, dmi, d.dmi_record_page}, {PAGE_ESCD, escd, d.escd_record_page}};
    if (d.escd_first) std::swap(order[0], order[1]);
    uint32_t taken_from = 0, taken_to = 0;  // pages of the record already laid out
    for (const Record& r : order) {
        if (r.data.empty()) continue;
        // Without a requested page, a record follows the one before it, and the first record
        // starts at page 0.
        uint32_t page = r.page ? *r.page : taken_to;
        uint32_t end = put_record(area, page, r.type, r.data);
        // At most two records exist, so only the previous one can overlap. With DMI on pages 0-1
        // (end 2) and ESCD asked for at page 1, both tests hold and this throws, after both
        // records were written.
        if (taken_to > taken_from && page < taken_to && taken_from < end)
            throw BuildError("the DMI and ESCD records share pages");
        taken_from = page;
        taken_to = end;
    }
}

}  // namespace romkit
