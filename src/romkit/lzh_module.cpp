// Level-1 module headers with no extended headers: the coded data starts
// right behind the header, which is where the program's decoder looks.
#include "romkit/lzh_module.h"

#include <algorithm>
#include <stdexcept>

#include "romkit/le_bytes.h"

namespace romkit {

namespace {

constexpr uint32_t FIXED_HEADER_BYTES = 25;  // header bytes other than the name
constexpr size_t MAX_NAME = 255 - FIXED_HEADER_BYTES;
constexpr uint8_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint8_t OS_MSDOS = 'M';

}  // namespace

std::vector<uint8_t> make_module(std::span<const uint8_t> data, std::string_view name, uint32_t stamp, Method method) {
    if (name.size() > MAX_NAME) throw std::length_error("module name longer than 230 bytes");

    std::vector<uint8_t> coded;
    char letter = '0';
    if (method != Method::lh0) {
        coded = lh5_encode(data);
        letter = '5';
        if (method == Method::best && coded.size() >= data.size()) letter = '0';
    }
    if (letter == '0') coded.assign(data.begin(), data.end());

    const uint32_t n = static_cast<uint32_t>(name.size());
    const uint32_t h = n + FIXED_HEADER_BYTES;
    std::vector<uint8_t> module(h + 2 + coded.size(), 0);
    const std::span<uint8_t> m(module);
    m[0] = static_cast<uint8_t>(h);
    const char id[5] = {'-', 'l', 'h', letter, '-'};
    for (uint32_t i = 0; i < 5; i++) m[2 + i] = static_cast<uint8_t>(id[i]);
    put32(m, 7, static_cast<uint32_t>(coded.size()));
    put32(m, 11, static_cast<uint32_t>(data.size()));
    put32(m, 15, stamp);
    m[19] = ATTRIBUTE_ARCHIVE;
    m[20] = 1;
    m[21] = static_cast<uint8_t>(n);
    for (uint32_t i = 0; i < n; i++) m[22 + i] = static_cast<uint8_t>(name[i]);
    put16(m, 22 + n, crc16(data));
    m[24 + n] = OS_MSDOS;  // the extended-header size behind it stays 0
    m[1] = byte_sum(m.subspan(2, h));
    std::copy(coded.begin(), coded.end(), module.begin() + h + 2);
    return module;
}

}  // namespace romkit
