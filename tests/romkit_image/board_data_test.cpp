// The DMI block and the combined DMI/ESCD area as romkit lays them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_bytes.h"
#include "romkit/board_data.h"
#include "romkit/f000_area.h"

namespace {

using namespace image_bytes;

// Builds a DMI block from a description that sets only the content mode and the items, leaving
// every other field at its default.
std::vector<uint8_t> block_with(std::vector<romkit::DmiItemDesc> items,
                                romkit::DmiContent content = romkit::DmiContent::items) {
    romkit::ImageDesc d;
    d.dmi = content;
    d.dmi_items = std::move(items);
    return romkit::build_dmi_block(d);
}

TEST(DmiBlock, OneStringItemHasTheDocumentedBytes) {
    auto b = block_with({{0x0101, "ABC"}});
    const std::vector<uint8_t> head = {0x41, 0x44, 0x46, 0x44, 0x14, 0x00, 0xF2, 0xFF, 0x01, 0x01,
                                       0x10, 0x00, 0x00, 0x00, 0x14, 0x00, 0x41, 0x42, 0x43, 0x00};
    // The block fills 4096 bytes, and everything past the 20 used bytes stays 0xFF.
    ASSERT_EQ(b.size(), 4096u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 20), head);
    EXPECT_TRUE(std::all_of(b.begin() + 20, b.end(), [](uint8_t x) { return x == 0xFF; }));
}

TEST(DmiBlock, EmptyAndErasedBlocks) {
    auto empty = block_with({}, romkit::DmiContent::empty);
    // With no items the table holds only the end entry, whose offset 12 equals the block length at
    // bytes 4 and 5.
    const std::vector<uint8_t> head = {0x41, 0x44, 0x46, 0x44, 0x0C, 0x00, 0xDA, 0xFF, 0x00, 0x00, 0x0C, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(empty.begin(), empty.begin() + 12), head);
    // Erased mode ignores the items and leaves every byte 0xFF.
    auto erased = block_with({{0x0101, "ignored"}}, romkit::DmiContent::erased);
    EXPECT_TRUE(std::all_of(erased.begin(), erased.end(), [](uint8_t x) { return x == 0xFF; }));
}

TEST(DmiBlock, ItemsInIdOrderWithBinaryValuesAndAZeroSum) {
    // The items are given out of order; the UUID item 0188h carries 32 hex digits.
    auto b = block_with({{0x0201, "Board"}, {0x0188, "00112233445566778899AABBCCDDEEFF"}, {0x0101, "Maker"}});
    // Bytes 4 and 5 hold the used length n, and the 8-bit sum over those n bytes is zero.
    uint16_t n = u16(b, 4);
    EXPECT_EQ(sum8(b, 0, n), 0);
    const uint16_t ids[] = {0x0101, 0x0188, 0x0201};
    // The table starts at byte 8 with one 4-byte entry per item, sorted by id. The id is stored
    // high byte first, unlike the offset after it, which is read with u16.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(uint16_t(b[8 + 4 * i] << 8 | b[9 + 4 * i]), ids[i]);
    EXPECT_EQ(u16(b, 20), 0);  // end entry
    EXPECT_EQ(u16(b, 22), n);
    size_t uuid = u16(b, 14);
    // The UUID value ends where the next item, 0201h, begins. Being 16 bytes apart shows it was
    // stored as binary, not as its 32-character text.
    EXPECT_EQ(u16(b, 18) - uuid, 16u);
    EXPECT_EQ(b[uuid], 0x00);
    EXPECT_EQ(b[uuid + 1], 0x11);
    EXPECT_EQ(b[uuid + 15], 0xFF);
    EXPECT_TRUE(text_at(b, u16(b, 10), std::string("Maker\0", 6)));
    EXPECT_TRUE(text_at(b, u16(b, 18), std::string("Board\0", 6)));
}

TEST(DmiBlock, ItemsThatOverflowTheBlockAreRefused) {
    std::vector<romkit::DmiItemDesc> items;
    // Twenty values of 240 bytes come to 4800 bytes, more than the 4096-byte block.
    for (uint16_t i = 1; i <= 20; ++i) items.push_back({uint16_t(0x0100 + i), std::string(240, 'x')});
    EXPECT_THROW(block_with(items), romkit::BuildError);
}

// Pages of a combined area: type, data count, page count in the first page, data from byte 8.
struct Record {
    // Index of the record's first page. It stays 0 when no page has the type.
    size_t first_page = 0;
    // Page count, read from the record's first page only.
    size_t pages = 0;
    std::vector<uint8_t> data;
};

// Scans 256-byte pages for the first one whose type byte matches. It then joins the data of that
// page and the pages that follow it, up to the page count, checking that each continues the same
// type and that only the first carries a count.
Record read_record(const std::vector<uint8_t>& area, uint8_t type) {
    Record r;
    for (size_t p = 0; p < area.size() / 256; ++p) {
        if (area[p * 256] != type) continue;
        r.first_page = p;
        r.pages = area[p * 256 + 4];
        for (size_t q = p; q < p + r.pages; ++q) {
            EXPECT_EQ(area[q * 256], type);
            if (q > p) {
                EXPECT_EQ(area[q * 256 + 4], 0);
            }
            // Byte 1 gives how many of the page's bytes, from offset 8 on, are data.
            r.data.insert(r.data.end(), area.begin() + q * 256 + 8, area.begin() + q * 256 + 8 + area[q * 256 + 1]);
        }
        return r;
    }
    return r;
}

// Eight DMI items, 0101h to 0108h, each 40 copies of one letter: enough to spill the DMI record
// onto a second page.
std::string combined_desc(bool escd_first) {
    std::string desc = "areas = combined\n";
    if (escd_first) desc += "escd_first = yes\n";
    for (int i = 1; i <= 8; ++i) desc += "dmi.010" + std::to_string(i) + " = " + std::string(40, char('A' + i)) + "\n";
    return desc;
}

TEST(CombinedArea, RecordsFillPagesInOrder) {
    auto rom = build_rom(combined_desc(false));
    ASSERT_EQ(rom.size(), 0x40000u);
    // The combined area is the 8 KB from 3A000h, 32 pages of 256 bytes.
    std::vector<uint8_t> area(rom.begin() + 0x3A000, rom.begin() + 0x3C000);

    Record dmi = read_record(area, 4);
    EXPECT_EQ(dmi.first_page, 0u);
    ASSERT_EQ(dmi.pages, 2u);
    // A full first page carries 0xF8 = 256 - 8 data bytes.
    EXPECT_EQ(area[1], 0xF8);
    ASSERT_TRUE(text_at(dmi.data, 0, "ADFD"));
    EXPECT_EQ(dmi.data.size(), u16(dmi.data, 4));
    EXPECT_EQ(sum8(dmi.data, 0, dmi.data.size()), 0);
    // That is 8 head bytes, 9 table entries (eight items plus the end entry) and eight 41-byte
    // strings: 372 bytes, split 248 + 124 over two pages.
    EXPECT_EQ(dmi.data.size(), 8u + 4 * 9 + 8 * 41);

    Record escd = read_record(area, 3);
    EXPECT_EQ(escd.first_page, 2u);
    EXPECT_EQ(escd.data.size(), u16(escd.data, 0));
    EXPECT_TRUE(text_at(escd.data, 2, "ACFG"));

    // Past the last ESCD page, the area is left erased.
    size_t used = (escd.first_page + escd.pages) * 256;
    EXPECT_TRUE(std::all_of(area.begin() + used, area.end(), [](uint8_t x) { return x == 0xFF; }));
}

TEST(CombinedArea, EscdRecordFirstWhenAsked) {
    auto rom = build_rom(combined_desc(true));
    std::vector<uint8_t> area(rom.begin() + 0x3A000, rom.begin() + 0x3C000);
    Record escd = read_record(area, 3);
    Record dmi = read_record(area, 4);
    EXPECT_EQ(escd.first_page, 0u);
    // With ESCD first, the DMI record starts on the page right after ESCD's last page.
    EXPECT_EQ(dmi.first_page, escd.pages);
    EXPECT_TRUE(text_at(dmi.data, 0, "ADFD"));
}

TEST(CombinedArea, RecordsAtChosenPages) {
    std::string desc = combined_desc(false) + "dmi_record_page = 5\nescd_record_page = 2\nescd_size = 600\n";
    auto rom = build_rom(desc);
    ASSERT_EQ(rom.size(), 0x40000u);
    std::vector<uint8_t> area(rom.begin() + 0x3A000, rom.begin() + 0x3C000);
    Record escd = read_record(area, 3);
    EXPECT_EQ(escd.first_page, 2u);
    // 600 bytes need three pages: two hold 496 bytes and the third holds the remaining 104.
    EXPECT_EQ(escd.pages, 3u);
    EXPECT_EQ(escd.data.size(), 600u);
    Record dmi = read_record(area, 4);
    EXPECT_EQ(dmi.first_page, 5u);
    EXPECT_EQ(dmi.pages, 2u);
    EXPECT_EQ(area[5 * 256 + 1], 0xF8);
    // The DMI record's second page holds what is left after 248 bytes: 372 - 248 = 124.
    EXPECT_EQ(area[6 * 256 + 1], dmi.data.size() - 248);
    for (size_t p : {0, 1, 7}) EXPECT_EQ(area[p * 256], 0xFF) << p;

    harness::RunResult r;
    // Overlapping record pages are refused, and build_rom then returns nothing.
    EXPECT_TRUE(build_rom("areas = combined\ndmi_record_page = 1\nescd_record_page = 0\n", &r).empty());
    EXPECT_NE(r.err.find("the DMI and ESCD records share pages"), std::string::npos) << r.err;
}

TEST(SplitAreas, DmiBlockAndEscdDataAtTheirPages) {
    auto rom = build_rom("dmi.0101 = Maker\n");
    ASSERT_EQ(rom.size(), 0x40000u);
    // In the split layout the DMI block sits at 3B000h. The ESCD data sits at 3A000h, with its
    // length first and ACFG two bytes in, and the byte after that length is erased.
    EXPECT_TRUE(text_at(rom, 0x3B000, "ADFD"));
    EXPECT_EQ(sum8(rom, 0x3B000, u16(rom, 0x3B004)), 0);
    EXPECT_TRUE(text_at(rom, 0x3A002, "ACFG"));
    EXPECT_EQ(rom[0x3A000 + u16(rom, 0x3A000)], 0xFF);
}

}  // namespace
