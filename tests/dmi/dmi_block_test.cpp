/*
 * Tests how pending DMI items are merged into a block by dmi_rebuild, checking the result with a
 * reader and builder that do not use the code under test. A block has an 8-byte header: used
 * length in bytes 4 and 5, checksum in byte 6 and a reserved byte 7. After the header come 4-byte
 * index entries ending with a zero id, then the packed data. dmi_rebuild returns 0 with nothing
 * pending, 1 after writing, 2 for a damaged block or too many items, and 3 when the result would
 * not fit. dmi_add_pending returns 1 for a malformed binary value and 2 when its list is full.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dmi/dmi.h"

namespace {

struct Item {
    uint16_t id;
    std::vector<uint8_t> value;
    bool operator==(const Item&) const = default;
};

std::vector<uint8_t> text_value(const std::string& text) {
    std::vector<uint8_t> v(text.begin(), text.end());
    v.push_back(0);
    return v;
}

// Reads a block the way the board firmware does, independently of the code under test.
std::vector<Item> read_items(const std::vector<uint8_t>& block) {
    std::vector<Item> items;
    // Entries start at byte 8, four bytes each: the id high byte first, then the data offset low
    // byte first. A binary item (id bit 80h set) ends where the next entry's offset points, which
    // is why the end entry also carries an offset. A string item ends after its 0 byte.
    for (size_t e = 8;; e += 4) {
        if (block[e] == 0 && block[e + 1] == 0) break;
        uint16_t id = uint16_t(block[e] << 8 | block[e + 1]);
        size_t off = block[e + 2] | block[e + 3] << 8;
        size_t end = block[e + 6] | block[e + 7] << 8;
        if (!(id & 0x80)) end = off + std::strlen(reinterpret_cast<const char*>(&block[off])) + 1;
        items.push_back({id, std::vector<uint8_t>(block.begin() + long(off), block.begin() + long(end))});
    }
    return items;
}

// A valid block holding the given items in the given order.
std::vector<uint8_t> make_block(const std::vector<Item>& items) {
    std::vector<uint8_t> block(DMI_BLOCK_SIZE, 0xFF);
    std::memcpy(block.data(), "ADFD", 4);
    // Data start after the index, which has one entry per item plus the end entry: for one item, 8
    // + 4 * 2 = 16.
    size_t n = 8 + 4 * (items.size() + 1);
    size_t e = 8;
    for (const Item& item : items) {
        block[e] = uint8_t(item.id >> 8);
        block[e + 1] = uint8_t(item.id);
        block[e + 2] = uint8_t(n);
        block[e + 3] = uint8_t(n >> 8);
        std::copy(item.value.begin(), item.value.end(), block.begin() + long(n));
        n += item.value.size();
        e += 4;
    }
    // The end entry's offset and header bytes 4 and 5 all hold n, the end of the last item's data.
    block[e] = block[e + 1] = 0;
    block[e + 2] = uint8_t(n);
    block[e + 3] = uint8_t(n >> 8);
    block[4] = uint8_t(n);
    block[5] = uint8_t(n >> 8);
    block[6] = 0;
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = uint8_t(sum + block[i]);
    // Byte 6 is zeroed before summing and then set to the negated sum, so the first n bytes add up
    // to 0 modulo 256.
    block[6] = uint8_t(-sum);
    return block;
}

uint8_t byte_sum(const std::vector<uint8_t>& block) {
    size_t n = block[4] | block[5] << 8;
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = uint8_t(sum + block[i]);
    return sum;
}

class DmiBlock : public ::testing::Test {
protected:
    void SetUp() override { dmi_reset_lists(); }
    uint16_t rebuild(std::vector<uint8_t>& block) {
        testing::internal::CaptureStdout();
        uint16_t result = dmi_rebuild(block.data(), uint32_t(block.size()));
        output = testing::internal::GetCapturedStdout();
        return result;
    }
    std::string output;
};

TEST_F(DmiBlock, NothingPendingLeavesTheBlockAlone) {
    std::vector<uint8_t> block(DMI_BLOCK_SIZE, 0x55);
    std::vector<uint8_t> before = block;
    // With no pending items the block is not examined, so even bytes with no valid header come
    // back unchanged.
    EXPECT_EQ(rebuild(block), 0);
    EXPECT_EQ(block, before);
}

TEST_F(DmiBlock, EmptyBlockBytes) {
    std::vector<uint8_t> block(16, 0x77);
    dmi_init_block(block.data());
    EXPECT_EQ(block,
              (std::vector<uint8_t>{0x41, 0x44, 0x46, 0x44, 0x0C, 0x00, 0xDA, 0xFF, 0x00, 0x00, 0x0C, 0x00, 0x77, 0x77,
                                    0x77, 0x77}));
}

TEST_F(DmiBlock, UnsignedBlockIsStartedAfresh) {
    std::vector<uint8_t> block(DMI_BLOCK_SIZE, 0xFF);
    ASSERT_EQ(dmi_add_pending(0x0101, "ABC"), 0);
    // A block of FFh bytes has no valid header, so a new one is started. Its used length 14h is 8
    // header bytes, plus 8 index bytes (one item and the end entry), plus 4 for ABC and its 0
    // byte. Nothing behind it is written.
    EXPECT_EQ(rebuild(block), 1);
    std::vector<uint8_t> head(block.begin(), block.begin() + 20);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x41, 0x44, 0x46, 0x44, 0x14, 0x00, 0xF2, 0xFF, 0x01, 0x01,
                                          0x10, 0x00, 0x00, 0x00, 0x14, 0x00, 0x41, 0x42, 0x43, 0x00}));
    for (size_t i = 20; i < DMI_BLOCK_SIZE; ++i) ASSERT_EQ(block[i], 0xFF) << i;
}

TEST_F(DmiBlock, ChecksumHoldsWhateverTheReservedByte) {
    for (uint8_t reserved : {0x00, 0x5A, 0xFF}) {
        dmi_reset_lists();
        std::vector<uint8_t> block = make_block({{0x0101, text_value("Maker")}});
        // The reserved byte is kept as given and counted in the checksum, whether it is 0, 5Ah or
        // FFh.
        block[7] = reserved;
        ASSERT_EQ(dmi_add_pending(0x0102, "Product"), 0);
        EXPECT_EQ(rebuild(block), 1);
        EXPECT_EQ(block[7], reserved);
        EXPECT_EQ(byte_sum(block), 0) << int(reserved);
    }
}

TEST_F(DmiBlock, MergeKeepsBlockOrderAndSortsNewItems) {
    std::vector<uint8_t> block =
        make_block({{0x0101, text_value("M")}, {0x0102, text_value("P")}, {0x0201, text_value("B")}});
    // Items already in the block keep their order. A pending 0102h replaces the stored value in
    // place, and the later of two pending values for one id wins. The new ids end up in id order
    // among the stored ones.
    ASSERT_EQ(dmi_add_pending(0x0B01, "oem"), 0);
    ASSERT_EQ(dmi_add_pending(0x0104, "serial"), 0);
    ASSERT_EQ(dmi_add_pending(0x0102, "first"), 0);
    ASSERT_EQ(dmi_add_pending(0x0102, "later wins"), 0);
    EXPECT_EQ(rebuild(block), 1);
    EXPECT_EQ(read_items(block),
              (std::vector<Item>{{0x0101, text_value("M")},
                                 {0x0102, text_value("later wins")},
                                 {0x0104, text_value("serial")},
                                 {0x0201, text_value("B")},
                                 {0x0B01, text_value("oem")}}));
}

TEST_F(DmiBlock, BinaryValuesNeedTheirDigitCount) {
    const std::string digits = "00112233445566778899AABBCCDDEEFF";
    // Id 0188h needs exactly 32 hex digits. 31 digits, 33 digits, or a space among them are
    // refused with 1, while lower-case digits are accepted for B084h.
    EXPECT_EQ(dmi_add_pending(0x0188, digits.substr(1).c_str()), 1);
    EXPECT_EQ(dmi_add_pending(0x0188, (digits + "0").c_str()), 1);
    EXPECT_EQ(dmi_add_pending(0x0188, ("0011223344556677889 AABBCCDDEEFF")), 1);
    EXPECT_EQ(dmi_add_pending(0xB084, "00112233445566778899aabb"), 0);
    // "ABC" under 0185h is expected back as the single byte ABh. All three binary items come back
    // in id order, not in the order they were added.
    EXPECT_EQ(dmi_add_pending(0x0185, "ABC"), 0);
    EXPECT_EQ(dmi_add_pending(0x0188, digits.c_str()), 0);
    std::vector<uint8_t> block = make_block({});
    EXPECT_EQ(rebuild(block), 1);
    std::vector<uint8_t> uuid;
    for (int i = 0; i < 16; ++i) uuid.push_back(uint8_t(i * 0x11));
    EXPECT_EQ(read_items(block),
              (std::vector<Item>{{0x0185, {0xAB}},
                                 {0x0188, uuid},
                                 {0xB084, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}}}));
}

TEST_F(DmiBlock, PendingListHoldsTwenty) {
    // Twenty distinct ids fill the pending list. A 21st is refused with 2 and a message, but a new
    // value for an id already listed still succeeds.
    for (uint16_t i = 1; i <= 20; ++i) ASSERT_EQ(dmi_add_pending(uint16_t(0x0A00 + i), "v"), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(dmi_add_pending(0x0A15, "v"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Insert excessive DMI nodes.\n");
    EXPECT_EQ(dmi_add_pending(0x0A01, "new value"), 0);
}

TEST_F(DmiBlock, BlockListHoldsAHundred) {
    // A block holding 100 items can take one more. With 101 already stored, rebuild refuses with 2
    // and leaves the block as it was.
    for (size_t count : {100u, 101u}) {
        dmi_reset_lists();
        std::vector<Item> items;
        for (size_t i = 0; i < count; ++i) items.push_back({uint16_t(0x0C01 + i), text_value("")});
        std::vector<uint8_t> block = make_block(items);
        std::vector<uint8_t> before = block;
        ASSERT_EQ(dmi_add_pending(0x0101, "x"), 0);
        uint16_t result = rebuild(block);
        if (count == 100) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(read_items(block).size(), 101u);
        } else {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(output, "The original DMI nodes is too excessive.\n");
            EXPECT_EQ(block, before);
        }
    }
}

// A full block may end with an empty binary item whose data start at the block's end.
TEST_F(DmiBlock, EmptyBinaryItemAtTheEndOfAFullBlock) {
    // 4075 letters plus the 0 byte start at 20 (8 header bytes and 12 index bytes) and end at
    // 4096. So the empty binary item 0185h and the end entry both point to 4096.
    std::vector<uint8_t> block = make_block({{0x0101, text_value(std::string(4075, 'm'))}, {0x0185, {}}});
    ASSERT_EQ(block[18] | block[19] << 8, 4096);
    ASSERT_EQ(dmi_add_pending(0x0101, "short"), 0);
    EXPECT_EQ(rebuild(block), 1) << output;
    EXPECT_EQ(read_items(block), (std::vector<Item>{{0x0101, text_value("short")}, {0x0185, {}}}));
}

// Damaged blocks and oversized results are refused; the block is never read or written out of bounds.
TEST_F(DmiBlock, RefusesWhatWouldLeaveTheBlock) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        uint16_t result;
    };
    // clang-format off
    const Case cases[] = {
        {"offset past the block", [](std::vector<uint8_t>& b) { b[10] = 0x00; b[11] = 0x20; }, 2},
        {"string without its end", [](std::vector<uint8_t>& b) { std::memset(&b[16], 'x', DMI_BLOCK_SIZE - 16); }, 2},
        {"no end entry", [](std::vector<uint8_t>& b) {
             // Every entry is a string item at 16 whose 0 byte is also at 16, so no zero id
             // appears before the block's end.
             for (size_t e = 8; e < DMI_BLOCK_SIZE; e += 4) { b[e] = 1; b[e + 1] = 1; b[e + 2] = 16; b[e + 3] = 0; }
             b[16] = 0; }, 2},
        {"binary end before start", [](std::vector<uint8_t>& b) { b[8] = 0x01; b[9] = 0x88; b[14] = 0x01; }, 2},
        {"too long to fit", [](std::vector<uint8_t>& b) {
             // The string now runs from 16 to its 0 byte at 4016, 4001 bytes. With the 101-byte
             // new item and its 4-byte entry, the result would need 8 + 12 + 4001 + 101 = 4122
             // bytes, too many to fit, so the result is 3.
             std::memset(&b[16], 'y', 4000); b[4016] = 0; }, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        dmi_reset_lists();
        std::vector<uint8_t> block = make_block({{0x0101, text_value("ABC")}});
        c.damage(block);
        std::vector<uint8_t> before = block;
        ASSERT_EQ(dmi_add_pending(0x0102, std::string(100, 'q').c_str()), 0);
        EXPECT_EQ(rebuild(block), c.result) << c.what;
        // Whatever the reason for refusing, the block must stay byte for byte as it was.
        EXPECT_EQ(block, before) << c.what;
    }
}

}  // namespace
