#pragma once
// LZH modules as romkit writes them: level-1 headers with no extended
// headers, -lh5- data (or -lh0- when it does not shrink).
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace romkit {

enum class Method { lh5, lh0, best };

// Compresses `data` with romkit's own -lh5- encoder.
std::vector<uint8_t> lh5_encode(std::span<const uint8_t> data);

// One complete module: header (checksum, CRC-16 of `data`, time stamp,
// name) followed by the coded data.
std::vector<uint8_t> make_module(std::span<const uint8_t> data, std::string_view name, uint32_t stamp,
                                 Method method = Method::best);

uint16_t crc16(std::span<const uint8_t> data);

// The CRC-16 of data that follows bytes whose CRC-16 was `crc`.
uint16_t crc16_update(uint16_t crc, std::span<const uint8_t> data);

}  // namespace romkit
