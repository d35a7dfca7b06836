// Test-only front end of the write engine: attaches to the board named by
// PYRELOAD_BOARD, identifies its chip and writes one region.
//
//   engine_harness OFFSET LENGTH file|buffer PATH [no-erase] [file-size=HEX]
//
// OFFSET and LENGTH are hexadecimal. "file" opens PATH as the ROM file;
// "buffer" loads PATH's first 32 KB into work_buffer (the rest stays FFh).
// file-size= claims a ROM file size other than the real one, which stands in
// for a file that can no longer be read to its end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/console.h"
#include "driver/run_state.h"
#include "flash/flash.h"
#include "machine/flash_bus.h"
#include "machine/platform.h"
#include "machine/startup.h"

namespace {

struct Request {
    uint32_t offset = 0;
    uint32_t length = 0;
    bool from_buffer = false;
    const char* path = nullptr;
    uint16_t no_erase = 0;
    bool claims_size = false;
    uint32_t claimed_size = 0;
};

bool parse_hex(const char* text, uint32_t& value) {
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text, &end, 16);
    value = static_cast<uint32_t>(parsed);
    return *text != '\0' && *end == '\0' && parsed <= 0xFFFFFFFFul;
}

bool parse_request(int argc, char** argv, Request& request) {
    if (argc < 5) return false;
    if (!parse_hex(argv[1], request.offset) || !parse_hex(argv[2], request.length)) return false;
    if (std::strcmp(argv[3], "buffer") == 0) request.from_buffer = true;
    else if (std::strcmp(argv[3], "file") != 0) return false;
    request.path = argv[4];
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "no-erase") == 0) {
            request.no_erase = 1;
        } else if (std::strncmp(argv[i], "file-size=", 10) == 0) {
            request.claims_size = true;
            if (!parse_hex(argv[i] + 10, request.claimed_size)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool set_up_source(const Request& request) {
    std::FILE* file = std::fopen(request.path, "rb");
    if (file == nullptr) return false;
    if (request.from_buffer) {
        std::memset(work_buffer, 0xFF, WORK_BUFFER_SIZE);
        std::fread(work_buffer, 1, WORK_BUFFER_SIZE, file);
        std::fclose(file);
        return true;
    }
    rom_file = file;
    std::fseek(rom_file, 0, SEEK_END);
    rom_file_size = request.claims_size ? request.claimed_size : static_cast<uint32_t>(std::ftell(rom_file));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Request request;
    if (!parse_request(argc, argv, request)) {
        std::fprintf(stderr, "usage: engine_harness OFFSET LENGTH file|buffer PATH [no-erase] [file-size=HEX]\n");
        return 2;
    }
    platform_attach();
    run_startup_checks();
    con_clear_screen();
    screen_row = 0;
    screen_col = 0;
    identify_flash_chip();
    show_flash_name();
    con_newline();
    if (chip_type == 0) end_process(30);

    work_buffer = new uint8_t[WORK_BUFFER_SIZE];
    block_buffer = new uint8_t[BLOCK_BUFFER_SIZE];
    if (!set_up_source(request)) {
        stdout_write("engine_harness: cannot open the source file\n");
        end_process(2);
    }

    remote_lockout_set(0x17);
    write_flash_region(request.offset, request.length, request.from_buffer ? WRITE_FROM_BUFFER : 0, request.no_erase);
    stdout_write("write_flash_region returned\n");
    remote_lockout_set(0);
    con_sync_cursor();
    end_process(0);
}
