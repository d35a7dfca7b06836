/*
 * Stores RAM as 4 KB pages that are created on the first write to them; reading a page that was
 * never written returns zero and allocates nothing.
 */
#include "board/sparse_ram.h"

namespace board {

uint8_t SparseRam::read8(uint32_t address) const {
    const auto page = pages_.find(address / PAGE_SIZE);
    return page == pages_.end() ? 0 : (*page->second)[address % PAGE_SIZE];
}

void SparseRam::write8(uint32_t address, uint8_t value) {
    if (address >= RAM_SIZE) {
        return;
    }
    auto& page = pages_[address / PAGE_SIZE];
    // A new page is zeroed, so its unwritten bytes read as 0, just as an absent page does.
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(0);
    }
    (*page)[address % PAGE_SIZE] = value;
}

void SparseRam::write(uint32_t address, std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) {
        write8(address++, byte);
    }
}

}  // namespace board
