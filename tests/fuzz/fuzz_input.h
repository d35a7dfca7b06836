#pragma once
// Reads a fuzz input from its front: small numbers first, the bulk after.
// Past the end everything reads as zero, so every input is a valid one.
#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz {

class InputReader {
public:
    explicit InputReader(std::span<const uint8_t> data) : data_(data) {}

    bool done() const { return at_ >= data_.size(); }

    uint8_t byte() { return done() ? 0 : data_[at_++]; }

    // Little-endian, `bytes` of them.
    uint32_t number(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= uint32_t{byte()} << (8 * i);
        return value;
    }

    // Up to `count` bytes, fewer at the end.
    std::span<const uint8_t> take(size_t count) {
        const size_t n = count < data_.size() - at_ ? count : data_.size() - at_;
        const std::span<const uint8_t> piece = data_.subspan(at_, n);
        at_ += n;
        return piece;
    }

    std::span<const uint8_t> rest() { return take(data_.size() - at_); }

private:
    std::span<const uint8_t> data_;
    size_t at_ = 0;
};

}  // namespace fuzz
