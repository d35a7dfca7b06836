/*
 * Finds the decompression block in the last 64 KB of the chip or of the ROM file. Each of the 16
 * blocks of 4 KB there is tested by its first 32 bytes against the marker string, and the lowest
 * marked block is copied whole into the caller's span. The chip is sampled in one bracketed read;
 * the file is read block by block, with a seek for each.
 */
#include <array>
#include <cstdio>
#include <cstring>

#include "driver/run_state.h"
#include "flash/flash.h"
#include "image/image_layout.h"
#include "machine/flash_bus.h"

namespace {

constexpr char MARKER[] = "= Ziviz Decompression Bios =";
constexpr uint32_t MARKER_SIZE = sizeof MARKER - 1;
constexpr uint32_t SEARCH_SPAN = 65536;
constexpr uint32_t SAMPLE_SIZE = 32;
constexpr uint32_t SEARCH_BLOCKS = SEARCH_SPAN / DECOMP_BLOCK_SIZE;

bool marked(const uint8_t* sample) { return std::memcmp(sample, MARKER, MARKER_SIZE) == 0; }

}  // namespace

// Samples are packed 32 bytes per block, so block i's sample sits at i * 32. The loop stops at the
// first match and never copies a higher marked block.
bool locate_chip_decomp_block(DecompBlock destination) {
    std::array<uint8_t, SEARCH_BLOCKS * SAMPLE_SIZE> samples{};
    const uint32_t first = flash_size - SEARCH_SPAN;
    hook_open();
    flash_read_sampled(samples.data(), flash_size, first, SEARCH_SPAN);
    bool found = false;
    for (uint32_t i = 0; i < SEARCH_BLOCKS && !found; ++i) {
        if (marked(samples.data() + i * SAMPLE_SIZE)) {
            flash_read(destination.data(), flash_size, first + i * DECOMP_BLOCK_SIZE, DECOMP_BLOCK_SIZE);
            found = true;
        }
    }
    hook_close();
    return found;
}

bool locate_file_decomp_block(DecompBlock destination) {
    // A file shorter than the search span has no such block to offer.
    if (rom_file_size < SEARCH_SPAN) return false;
    const uint32_t first = rom_file_size - SEARCH_SPAN;
    std::array<uint8_t, SAMPLE_SIZE> sample{};
    for (uint32_t i = 0; i < SEARCH_BLOCKS; ++i) {
        const uint32_t position = first + i * DECOMP_BLOCK_SIZE;
        std::fseek(rom_file, static_cast<long>(position), SEEK_SET);
        // A sample cut short by the end of the file is skipped rather than compared.
        if (std::fread(sample.data(), 1, SAMPLE_SIZE, rom_file) < SAMPLE_SIZE) continue;
        if (marked(sample.data())) {
            std::fseek(rom_file, static_cast<long>(position), SEEK_SET);
            // A short read leaves the rest of the block as it was; the records are looked for all the same.
            std::fread(destination.data(), 1, DECOMP_BLOCK_SIZE, rom_file);
            return true;
        }
    }
    return false;
}
