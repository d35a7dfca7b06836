#include <cstdio>

#include "console/console.h"
#include "driver/exit_codes.h"
#include "driver/run_state.h"
#include "image/rom_readers.h"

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
