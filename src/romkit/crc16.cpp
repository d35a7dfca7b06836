// The CRC-16 of LZH members: reflected polynomial A001h, initial value 0.
#include <array>

#include "romkit/lzh_module.h"

namespace romkit {

namespace {

constexpr std::array<uint16_t, 256> make_crc_table()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint16_t r = static_cast<uint16_t>(i);
        for (int k = 0; k < 8; k++) r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0xA001) : static_cast<uint16_t>(r >> 1);
        table[i] = r;
    }
    return table;
}

constexpr std::array<uint16_t, 256> CRC_TABLE = make_crc_table();

}  // namespace

uint16_t crc16(std::span<const uint8_t> data)
{
    uint16_t crc = 0;
    for (uint8_t b : data) crc = static_cast<uint16_t>((crc >> 8) ^ CRC_TABLE[(crc ^ b) & 0xFF]);
    return crc;
}

}  // namespace romkit
