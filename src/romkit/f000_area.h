#pragma once
// Part of segment F000h as an image holds it (the main BIOS's upper 64 KB,
// or the boot block at its top), with room handed out for structures.
#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace romkit {

struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class F000Area {
public:
    // `bytes` stand at F000h:`base`; structures go between `from` and `to`.
    F000Area(std::span<uint8_t> bytes, uint32_t base, uint32_t from, uint32_t to)
        : bytes_(bytes), base_(base), cursor_(from), limit_(to) {}

    // Room for `len` bytes at `align` (plus `shift` bytes off it); returns the F000h offset.
    uint32_t take(uint32_t len, uint32_t align, uint32_t shift = 0) {
        uint32_t at = (cursor_ + align - 1) / align * align + shift;
        if (at + len > limit_) throw BuildError("segment F000h structures do not fit");
        cursor_ = at + len;
        return at;
    }

    void put(uint32_t offset, std::span<const uint8_t> data) {
        if (offset < base_ || offset - base_ + data.size() > bytes_.size())
            throw BuildError("F000h offset " + std::to_string(offset) + " outside the area");
        std::copy(data.begin(), data.end(), bytes_.begin() + (offset - base_));
    }

    void fill(uint32_t offset, uint32_t len, uint8_t value) {
        if (offset < base_ || offset - base_ + len > bytes_.size()) throw BuildError("F000h offset outside the area");
        std::fill_n(bytes_.begin() + (offset - base_), len, value);
    }

private:
    std::span<uint8_t> bytes_;
    uint32_t base_;
    uint32_t cursor_;
    uint32_t limit_;
};

constexpr uint32_t F000_PHYS = 0xF0000;

}  // namespace romkit
