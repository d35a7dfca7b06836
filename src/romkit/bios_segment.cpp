/*
 * Builds two copies of segment F000h, the 128 KB main system BIOS and the 16 KB boot block. Each
 * buffer is first filled with filler bytes seeded from the model and version, then given the same
 * structures through an F000Area by place_structures: hook record and routines, ACPI tables,
 * banner, model string, reset vector, date and model bytes. The two builders differ in filler,
 * buffer and where F000h offset 0 falls, and only the boot block gets the size code.
 */
#include "romkit/bios_segment.h"

#include <array>
#include <span>
#include <string>

#include "romkit/acpi_tables.h"
#include "romkit/code_filler.h"
#include "romkit/f000_area.h"
#include "romkit/hook_code.h"
#include "romkit/romkit.h"

namespace romkit {
namespace {

constexpr uint32_t STRUCT_FROM = 0xC400;
constexpr uint32_t STRUCT_TO = 0xE000;
constexpr uint32_t BANNER_OFFSET = 0xE800;

// Appends a NUL byte, so "AB" takes three bytes.
void put_text(F000Area& area, uint32_t offset, const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    area.put(offset, bytes);
}

void place_hook(F000Area& area, const ImageDesc& d) {
    if (!d.hook) return;
    uint32_t record_at = area.take(HOOK_RECORD_SIZE, 16, d.hook_odd ? 1 : 0);
    auto open = hook_routine_padded(true, d.open_length);
    auto close = hook_routine_padded(false, d.close_length);
    HookRecord r;
    r.version = d.hook_version;
    r.open_offset = uint16_t(area.take(uint32_t(open.size()), 16));
    r.close_offset = uint16_t(area.take(uint32_t(close.size()), 16));
    r.open_length = d.open_length;
    r.close_length = d.close_length;
    area.put(r.open_offset, open);
    area.put(r.close_offset, close);
    area.put(record_at, hook_record_bytes(r));
    if (d.hook_extra) {
        HookRecord good = r;
        good.version = 0x0101;
        good.open_length = good.close_length = HOOK_ROUTINE_SIZE;
        // The extra record reuses the last HOOK_ROUTINE_SIZE bytes of each padded routine and
        // gives exactly that size as both lengths.
        good.open_offset = uint16_t(r.open_offset + open.size() - HOOK_ROUTINE_SIZE);
        good.close_offset = uint16_t(r.close_offset + close.size() - HOOK_ROUTINE_SIZE);
        area.put(area.take(HOOK_RECORD_SIZE, 16), hook_record_bytes(good));
    }
}

// What both copies of segment F000h carry for the program and the board.
void place_structures(F000Area& area, const ImageDesc& d) {
    place_hook(area, d);
    place_acpi_tables(area, d);
    put_text(area, BANNER_OFFSET, d.model + " BIOS Version " + d.version);
    put_text(area, MODEL_OFFSET, d.model);
    // Reset vector: jmp far F000h:E05Bh, then the date and the PC model byte.
    area.put(0xFFF0, std::array<uint8_t, 5>{0xEA, 0x5B, 0xE0, 0x00, 0xF0});
    std::string date = d.date;
    // Pads with spaces or cuts to exactly eight bytes: a five-character date gains three spaces,
    // and a ten-character one loses its last two.
    date.resize(8, ' ');
    area.put(0xFFF5, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(date.data()), 8));
    area.put(0xFFFD, std::array<uint8_t, 3>{0x00, 0xFC, 0x00});
}

}  // namespace

std::vector<uint8_t> build_main_bios(const ImageDesc& d) {
    std::vector<uint8_t> bios(MAIN_BIOS_SIZE);
    if (d.main_filler == Filler::random) fill_random(bios, "main:" + d.model + ":" + d.version);
    else fill_code(bios, "main:" + d.model + ":" + d.version);
    // Offset k is physical E0000h + k, so the upper 64 KB from offset 10000h are segment F000h and
    // start at F000h:0000h.
    F000Area area(std::span<uint8_t>(bios).subspan(0x10000), 0, STRUCT_FROM, STRUCT_TO);
    place_structures(area, d);
    return bios;
}

std::vector<uint8_t> build_boot_block(const ImageDesc& d, uint8_t size_code) {
    std::vector<uint8_t> block(BOOT_BLOCK_SIZE);
    fill_code(block, "boot:" + d.model + ":" + d.version);
    // The block holds F000h offsets C000h to FFFFh, so F000h:FFF0h lands at block index 3FF0h,
    // where the boot check looks for the reset vector.
    F000Area area(block, 0x10000 - BOOT_BLOCK_SIZE, STRUCT_FROM, STRUCT_TO);
    place_structures(area, d);
    // Written after the structures, so none of them overwrites the size code.
    area.put(SIZE_CODE_OFFSET, std::array<uint8_t, 1>{size_code});
    return block;
}

}  // namespace romkit
