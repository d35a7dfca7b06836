// The CRC-16 of LZH members: reflected polynomial A001h, initial value 0.
// Eight bytes a step through eight tables, each a byte further along.
#include <array>
#include <bit>
#include <cstring>

#include "romkit/lzh_module.h"

namespace romkit {

namespace {

using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

// Table 0 is the usual one-byte table. Table k gives the effect of a byte followed by k zero
// bytes, found by running table k-1's result through one more byte step.
constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint16_t r = static_cast<uint16_t>(i);
        for (int k = 0; k < 8; k++)
            r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0xA001) : static_cast<uint16_t>(r >> 1);
        t[0][i] = r;
    }
    for (uint32_t k = 1; k < 8; k++) {
        for (uint32_t i = 0; i < 256; i++)
            t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    }
    return t;
}

// Built at compile time, so no tables are filled at run time.
constexpr CrcTables CRC_TABLES = make_crc_tables();

// Eight bytes as loaded, read as a little-endian number.
uint64_t le64(uint64_t loaded) {
    // memcpy loads in native order; on big-endian hosts the bytes are swapped so that data[i] ends
    // up as the low byte.
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(loaded);
    return loaded;
}

}  // namespace

uint16_t crc16_update(uint16_t crc, std::span<const uint8_t> data) {
    size_t i = 0;
    for (; i + 8 <= data.size(); i += 8) {
        uint64_t v;
        std::memcpy(&v, data.data() + i, 8);
        // The CRC is XORed into the first two bytes, just as the bytewise step XORs it into each
        // byte in turn.
        v = le64(v) ^ crc;
        // The first byte still has seven bytes after it, so it uses table 7, while the last uses
        // table 0.
        crc = static_cast<uint16_t>(CRC_TABLES[7][v & 0xFF] ^ CRC_TABLES[6][(v >> 8) & 0xFF] ^
                                    CRC_TABLES[5][(v >> 16) & 0xFF] ^ CRC_TABLES[4][(v >> 24) & 0xFF] ^
                                    CRC_TABLES[3][(v >> 32) & 0xFF] ^ CRC_TABLES[2][(v >> 40) & 0xFF] ^
                                    CRC_TABLES[1][(v >> 48) & 0xFF] ^ CRC_TABLES[0][v >> 56]);
    }
    // The remaining zero to seven bytes go through the one-byte step.
    for (; i < data.size(); i++) crc = static_cast<uint16_t>((crc >> 8) ^ CRC_TABLES[0][(crc ^ data[i]) & 0xFF]);
    return crc;
}

// Starts from 0, as the LZH CRC-16 does.
uint16_t crc16(std::span<const uint8_t> data) { return crc16_update(0, data); }

}  // namespace romkit
