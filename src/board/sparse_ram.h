#pragma once
// The board's 128 MB of RAM, kept only where something was written.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

namespace board {

constexpr uint32_t RAM_SIZE = 128u << 20;

class SparseRam {
public:
    // Addresses at or above RAM_SIZE are not RAM; callers map them elsewhere.
    uint8_t read8(uint32_t address) const;
    void write8(uint32_t address, uint8_t value);
    void write(uint32_t address, std::span<const uint8_t> bytes);

private:
    static constexpr uint32_t PAGE_SIZE = 4096;
    using Page = std::array<uint8_t, PAGE_SIZE>;
    std::unordered_map<uint32_t, std::unique_ptr<Page>> pages_;
};

}  // namespace board
