#include <algorithm>
#include <cstdio>

#include "console/console.h"
#include "driver/exit_codes.h"
#include "driver/run_state.h"
#include "image/image.h"
#include "image/le_fields.h"
#include "image/rom_readers.h"

namespace {

constexpr uint32_t HEADER_PEEK = 32;
constexpr uint32_t HEADER_LENGTH_AT = 0;
constexpr uint32_t PACKED_SIZE_AT = 7;
// The two bytes before the header proper and the one byte behind the packed data.
constexpr uint64_t RANGE_EXTRA = 3;
constexpr uint64_t RANGE_LIMIT = 131072;
constexpr uint16_t CHECKSUM_MATCHES = 0;
constexpr uint16_t CHECKSUM_WRONG = 0xFFFF;

uint16_t report_read_failure() {
    con_put_text(ATTR_BRIGHT, "Error !!! File Reading in Failure");
    return EXIT_FILE_READ;
}

// The 8-bit sum of `length` bytes from the file position, or -1 when the file ends first.
int sum_range(uint32_t length) {
    uint8_t sum = 0;
    for (uint32_t offset = 0; offset < length; offset += WORK_BUFFER_SIZE) {
        const uint32_t count = std::min(WORK_BUFFER_SIZE, length - offset);
        if (std::fread(work_buffer, 1, count, rom_file) < count) return -1;
        for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + work_buffer[i]);
    }
    return sum;
}

}  // namespace

uint16_t check_main_checksum() {
    if (!find_main_module()) return report_read_failure();
    const long module = std::ftell(rom_file);
    std::fill_n(work_buffer, HEADER_PEEK, 0);
    std::fread(work_buffer, 1, HEADER_PEEK, rom_file);
    std::fseek(rom_file, module, SEEK_SET);

    const uint32_t packed = le32({work_buffer, HEADER_PEEK}, PACKED_SIZE_AT);
    // Counted wide, so that a huge packed size cannot wrap into a small range.
    const uint64_t range = work_buffer[HEADER_LENGTH_AT] + uint64_t{packed} + RANGE_EXTRA;
    if (range >= RANGE_LIMIT) return EXIT_NO_HOOK;

    const int sum = sum_range(static_cast<uint32_t>(range));
    const int stored = std::fgetc(rom_file);
    // A file that ends before the stored byte has no checksum to compare with.
    if (sum < 0 || stored == EOF) return report_read_failure();

    char digits[12];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(stored));
    const bool matches = sum == stored;
    screen_col = 0;
    con_put_text(ATTR_NORMAL, "Compressed MainBIOS Checksum of ");
    con_put_text(ATTR_NORMAL, rom_file_name);
    con_put_text(ATTR_NORMAL, ": ");
    con_put_text(matches ? ATTR_VALUE : ATTR_ERROR, digits);
    con_newline();
    if (matches) return CHECKSUM_MATCHES;
    con_put_text(ATTR_BRIGHT, "Error !!! CheckSum of Main BIOS is wrong");
    return CHECKSUM_WRONG;
}
