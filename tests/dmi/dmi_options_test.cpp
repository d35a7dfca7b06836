/*
 * Checks how the /D, /T and UUID-seed command-line options become pending DMI items. Each case
 * resets the lists and runs one option. It then reads back what was recorded by rebuilding an
 * FFh-filled block, which has no valid header, so the option's item becomes the block's first
 * entry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dmi/dmi.h"

namespace {

// The single item an option recorded, read back from a rebuilt empty block.
struct Recorded {
    uint16_t id = 0;
    std::vector<uint8_t> value;
};

Recorded recorded_item() {
    std::vector<uint8_t> block(DMI_BLOCK_SIZE, 0xFF);
    testing::internal::CaptureStdout();
    uint16_t result = dmi_rebuild(block.data(), DMI_BLOCK_SIZE);
    testing::internal::GetCapturedStdout();
    // Any result other than 1 is returned as id 0 with no value. The value runs up to the next
    // entry's offset, so it keeps a string's 0 byte.
    if (result != 1) return {};
    Recorded r;
    r.id = uint16_t(block[8] << 8 | block[9]);
    size_t off = block[10] | block[11] << 8, end = block[14] | block[15] << 8;
    r.value.assign(block.begin() + long(off), block.begin() + long(end));
    return r;
}

std::vector<uint8_t> text_value(const std::string& text) {
    std::vector<uint8_t> v(text.begin(), text.end());
    v.push_back(0);
    return v;
}

TEST(DmiOptions, DAndTForms) {
    struct Case {
        std::string argument;
        bool t_form;
        uint16_t result;
        uint16_t id;
        std::vector<uint8_t> value;
    };
    const std::string uuid = "000102030405060708090A0B0C0D0E0F";
    std::vector<uint8_t> uuid_bytes;
    for (int i = 0; i < 16; ++i) uuid_bytes.push_back(uint8_t(i));
    // The /D form takes a two-letter name in either case, with - or / in front, and keeps the
    // value after the colon as given, trailing spaces included. O1 to O9 map to 0B01h to 0B09h.
    // Malformed options return 4, while a 31-digit UUID is refused with 1. The /T form needs
    // exactly four hex digits other than 0000, and an 80-character value is refused with 4.
    const std::vector<Case> cases = {
        {"/dms:Board", false, 0, 0x0101, text_value("Board")},
        {"/DMS:", false, 0, 0x0101, text_value("")},
        {"-DPC:tag  ", false, 0, 0x0304, text_value("tag  ")},
        {"/DO1:text", false, 0, 0x0B01, text_value("text")},
        {"/do9:text", false, 0, 0x0B09, text_value("text")},
        {"/DMS", false, 4, 0, {}},
        {"/DMSX:a", false, 4, 0, {}},
        {"/DXX:a", false, 4, 0, {}},
        {"/DO0:a", false, 4, 0, {}},
        {"/DOA:a", false, 4, 0, {}},
        {"/DO10:a", false, 4, 0, {}},
        {"/DUMP", false, 4, 0, {}},
        {"/DEV", false, 4, 0, {}},
        {"/DUS:000102030405060708090A0B0C0D0E0", false, 1, 0, {}},
        {"/DUS:" + uuid, false, 0, 0x0188, uuid_bytes},
        {"/T0104:S123", true, 0, 0x0104, text_value("S123")},
        {"/T0b01:x", true, 0, 0x0B01, text_value("x")},
        {"/T104:x", true, 4, 0, {}},
        {"/T0G04:x", true, 4, 0, {}},
        {"/T0000:x", true, 4, 0, {}},
        {"/T0185:ABC", true, 0, 0x0185, {0xAB}},
        {"/T0188:" + uuid, true, 0, 0x0188, uuid_bytes},
        {"/T0101:" + std::string(80, 'a'), true, 4, 0, {}},
    };
    for (const Case& c : cases) {
        dmi_reset_lists();
        const std::string& argument = c.argument;
        uint16_t result = c.t_form ? dmi_option_t(argument.c_str()) : dmi_option_d(argument.c_str());
        EXPECT_EQ(result, c.result) << argument;
        Recorded r = recorded_item();
        EXPECT_EQ(r.id, c.id) << argument;
        EXPECT_EQ(r.value, c.value) << argument;
    }
}

TEST(DmiOptions, UuidSeedRecordsSixteenBytes) {
    for (const char* seed : {"", "my board"}) {
        dmi_reset_lists();
        EXPECT_EQ(dmi_option_uuid(seed), 0);
        Recorded r = recorded_item();
        EXPECT_EQ(r.id, 0x0188);
        ASSERT_EQ(r.value.size(), 16u);
        // For both seeds, the high nibble of byte 7 must be 1 and the top two bits of byte 8 must
        // be 10.
        EXPECT_EQ(r.value[7] & 0xF0, 0x10);
        EXPECT_EQ(r.value[8] & 0xC0, 0x80);
    }
}

TEST(DmiOptions, LaterUuidFormWins) {
    dmi_reset_lists();
    // Both forms record id 0188h, so the /DUS value given later replaces the seeded one.
    ASSERT_EQ(dmi_option_uuid("seed"), 0);
    ASSERT_EQ(dmi_option_d("/DUS:FFEEDDCCBBAA99887766554433221100"), 0);
    Recorded r = recorded_item();
    EXPECT_EQ(r.id, 0x0188);
    EXPECT_EQ(r.value[0], 0xFF);
    EXPECT_EQ(r.value[15], 0x00);
}

}  // namespace
