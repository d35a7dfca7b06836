#include "image/rom_readers.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "driver/exit_codes.h"
#include "driver/run_state.h"

namespace {

constexpr std::array<char, 5> METHOD_ID = {'-', 'l', 'h', '5', '-'};
constexpr uint32_t METHOD_OFFSET = 2;
// The time stamp 00h 00h 00h 50h is what marks the system BIOS among the modules.
constexpr std::array<uint8_t, 4> MAIN_STAMP = {0x00, 0x00, 0x00, 0x50};
constexpr uint32_t STAMP_OFFSET = 15;

bool starts_main_module(const uint8_t* block) {
    return std::memcmp(block + METHOD_OFFSET, METHOD_ID.data(), METHOD_ID.size()) == 0 &&
        std::memcmp(block + STAMP_OFFSET, MAIN_STAMP.data(), MAIN_STAMP.size()) == 0;
}

}  // namespace

bool find_main_module() {
    const uint32_t blocks = rom_file_size / MODULE_BLOCK_SIZE;
    std::fseek(rom_file, 0, SEEK_SET);
    for (uint32_t i = 0; i < blocks; ++i) {
        if (std::fread(work_buffer, 1, MODULE_BLOCK_SIZE, rom_file) < MODULE_BLOCK_SIZE) return false;
        if (starts_main_module(work_buffer)) {
            std::fseek(rom_file, static_cast<long>(i * MODULE_BLOCK_SIZE), SEEK_SET);
            return true;
        }
    }
    return false;
}

uint16_t read_rom_tail(std::span<uint8_t, ROM_TAIL_SIZE> destination) {
    // A file shorter than the tail has no position to seek to; the read then comes up short.
    const bool placed = rom_file_size >= ROM_TAIL_SIZE &&
        std::fseek(rom_file, static_cast<long>(rom_file_size - ROM_TAIL_SIZE), SEEK_SET) == 0;
    if (!placed || std::fread(destination.data(), 1, ROM_TAIL_SIZE, rom_file) < ROM_TAIL_SIZE) {
        con_put_text(ATTR_ERROR, "Error !!! File Reading in Failure.");
        con_newline();
        return EXIT_FILE_READ;
    }
    return 0;
}
