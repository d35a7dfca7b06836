#include "machine/flash_bus.h"

#include <array>
#include <cstdint>

#include "machine/platform.h"

namespace {

// Null, 16-bit code and data at F0000h (never loaded), and the 4 GB data
// descriptor that ES takes.
constexpr std::array<uint8_t, 32> flat_descriptor_table = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x9B, 0x00, 0x00,
    0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x93, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x93, 0x8F, 0x00,
};

constexpr uint16_t FLAT_SELECTOR = 0x18;
constexpr uint16_t TABLE_LIMIT = 0x0020;

// Limit, then the table's 32-bit base; the base is written on every entry.
std::array<uint8_t, 6> descriptor_register_image = {
    static_cast<uint8_t>(TABLE_LIMIT & 0xFF), static_cast<uint8_t>(TABLE_LIMIT >> 8), 0, 0, 0, 0};

}  // namespace

void enter_flat_mode() {
    // The host has no data segment; the table's own address stands for its
    // linear address.
    const auto base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(flat_descriptor_table.data()));
    for (uint32_t i = 0; i < 4; ++i) {
        descriptor_register_image[2 + i] = static_cast<uint8_t>(base >> (8 * i));
    }
    cpu_load_flat_segment(descriptor_register_image, flat_descriptor_table, FLAT_SELECTOR);
}

void leave_flat_mode() { cpu_restore_segment(); }
