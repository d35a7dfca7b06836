// The CRC-16 of LZH members, computed eight bytes a step, against a plain
// bit-by-bit referee.
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "romkit/lzh_module.h"

namespace {

uint16_t crc16_bitwise(std::span<const uint8_t> data) {
    uint16_t crc = 0;
    for (uint8_t b : data) {
        crc ^= b;
        for (int k = 0; k < 8; k++)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Crc16, KnownValues) {
    EXPECT_EQ(romkit::crc16({}), 0x0000);
    EXPECT_EQ(romkit::crc16(bytes_of("123456789")), 0xBB3D);
}

// Every length around the eight-byte steps, and the CRC carried across any split.
TEST(Crc16, AgreesWithTheBitwiseReferee) {
    std::mt19937 rng(13);
    std::vector<uint8_t> data(300);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    const std::span<const uint8_t> all(data);
    for (size_t length = 0; length <= 40; length++) {
        EXPECT_EQ(romkit::crc16(all.first(length)), crc16_bitwise(all.first(length))) << length;
    }
    const uint16_t whole = crc16_bitwise(all);
    for (size_t split : {0u, 1u, 7u, 8u, 9u, 150u, 299u, 300u}) {
        const uint16_t head = romkit::crc16(all.first(split));
        EXPECT_EQ(romkit::crc16_update(head, all.subspan(split)), whole) << split;
    }
}

}  // namespace
