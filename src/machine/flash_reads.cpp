/*
 * Reads flash contents through the window that enter_flat_mode opens. It can read a two-byte pair
 * from one physical address, a contiguous run, 32-byte samples spread over a span, or compare
 * against a buffer and stop at the first difference. Every routine brackets its bus cycles with
 * enter_flat_mode and leave_flat_mode. chip_address turns a chip size and an offset into the
 * physical address that is read.
 */
#include "machine/flash_bus.h"

#include "machine/chip_address.h"
#include "machine/platform.h"

namespace {

constexpr uint32_t SAMPLE_STRIDE = 4096;
constexpr uint32_t SAMPLE_SIZE = 32;

}  // namespace

uint16_t flash_read_pair(uint32_t phys) {
    enter_flat_mode();
    const uint8_t first = bus_read8(phys);
    // Both reads hit the same address; the first lands in the low byte of the result and the
    // second in the high byte.
    const uint8_t second = bus_read8(phys);
    leave_flat_mode();
    return static_cast<uint16_t>(first | (second << 8));
}

void flash_read(uint8_t* destination, uint32_t flash_size, uint32_t offset, uint32_t count) {
    cpu_interrupts_off();
    enter_flat_mode();
    const uint32_t base = chip_address(flash_size, offset);
    for (uint32_t i = 0; i < count; ++i) {
        destination[i] = bus_read8(base + i);
    }
    leave_flat_mode();
}

void flash_read_sampled(uint8_t* destination, uint32_t flash_size, uint32_t offset, uint32_t span) {
    cpu_interrupts_off();
    enter_flat_mode();
    // The 64-bit product keeps the stride test from wrapping; a span of 10000 samples k = 0, 1, 2
    // (offsets 0, 4096, 8192) and writes 96 bytes, so destination needs 32 bytes per started 4 KB
    // and a span of 0 writes nothing.
    for (uint32_t k = 0; static_cast<uint64_t>(k) * SAMPLE_STRIDE < span; ++k) {
        const uint32_t base = chip_address(flash_size, offset + k * SAMPLE_STRIDE);
        for (uint32_t i = 0; i < SAMPLE_SIZE; ++i) {
            destination[k * SAMPLE_SIZE + i] = bus_read8(base + i);
        }
    }
    leave_flat_mode();
}

uint16_t flash_compare(uint32_t flash_size, uint32_t offset, uint16_t count, uint16_t* position, uint8_t* flash_byte,
                       uint8_t* buffer_byte, const uint8_t* buffer) {
    enter_flat_mode();
    const uint32_t base = chip_address(flash_size, offset);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t read = bus_read8(base + i);
        // On the first mismatch the window closes before the out-parameters are filled and 1 is
        // returned; when all count bytes match, the out-parameters are left untouched and 0 is
        // returned.
        if (read != buffer[i]) {
            leave_flat_mode();
            *position = i;
            *flash_byte = read;
            *buffer_byte = buffer[i];
            return 1;
        }
    }
    leave_flat_mode();
    return 0;
}
