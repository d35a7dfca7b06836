#pragma once
// Hand-made -lh5- streams and the level-1 module headers around them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lh5_test {

// Most significant bit first, as the decoder reads.
class Bits {
public:
    Bits& put(unsigned width, uint32_t value) {
        for (unsigned i = width; i-- > 0;) {
            acc_ = static_cast<uint8_t>(acc_ << 1 | ((value >> i) & 1));
            if (++used_ == 8) {
                bytes_.push_back(acc_);
                used_ = 0;
            }
        }
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = bytes_;
        if (used_ != 0) out.push_back(static_cast<uint8_t>(acc_ << (8 - used_)));
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    uint8_t acc_ = 0;
    unsigned used_ = 0;
};

inline void put_le(std::vector<uint8_t>& m, size_t at, uint32_t v, unsigned width) {
    for (unsigned i = 0; i < width; i++) m[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Sets the header checksum byte to match the header bytes.
inline void reseal(std::vector<uint8_t>& module) {
    uint8_t sum = 0;
    for (size_t i = 2; i < module[0] + 2u; i++) sum = static_cast<uint8_t>(sum + module[i]);
    module[1] = sum;
}

// A level-1 module "-lh<method>-" named "T" around `coded`.
inline std::vector<uint8_t> module_around(char method, std::span<const uint8_t> coded, uint32_t uncompressed) {
    const std::string name = "T";
    const uint8_t h = static_cast<uint8_t>(25 + name.size());
    std::vector<uint8_t> m(h + 2u, 0);
    m[0] = h;
    const std::string id = std::string("-lh") + method + "-";
    for (size_t i = 0; i < 5; i++) m[2 + i] = static_cast<uint8_t>(id[i]);
    put_le(m, 7, static_cast<uint32_t>(coded.size()), 4);
    put_le(m, 11, uncompressed, 4);
    m[19] = 0x20;
    m[20] = 1;
    m[21] = static_cast<uint8_t>(name.size());
    m[22] = static_cast<uint8_t>(name[0]);
    m[22 + name.size() + 2] = 'M';
    reseal(m);
    m.insert(m.end(), coded.begin(), coded.end());
    return m;
}

}  // namespace lh5_test
