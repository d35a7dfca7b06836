/*
 * Holds the flash part table as compile-time models built by one helper per part kind. A parallel
 * PartInfo array serves the public list. Lookups work by id pair or by name, and sector_of and
 * protect_unit_of work out the erase and protection ranges for an offset. find_model and find_part
 * both return the first matching entry in table order.
 */
#include "board/part_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace board {

namespace {

// Sizes are in bytes and times in nanoseconds; S is 64-bit because values such as 7 * S
// (7,000,000,000) exceed 32 bits.
constexpr uint32_t KB = 1024;
constexpr uint32_t US = 1000;
constexpr uint32_t MS = 1000 * US;
constexpr uint64_t S = 1000ull * MS;

// Both layouts add up to 256 KB (128+96+8+8+16 and 64*3+32+8+8+16), the size their boot-block
// helpers give.
constexpr uint32_t layout_a[] = {128 * KB, 96 * KB, 8 * KB, 8 * KB, 16 * KB};
constexpr uint32_t layout_b[] = {64 * KB, 64 * KB, 64 * KB, 32 * KB, 8 * KB, 8 * KB, 16 * KB};

// clang-format off
constexpr PartModel page_part(const char* name, uint8_t mfr, uint8_t dev, uint8_t type, uint32_t size,
                              uint32_t page, bool six_cycle, uint32_t write_ns, uint32_t timeout_ns) {
    // Only the name, ids, type, size, page size, six-cycle flag and two timings vary between
    // page-write parts; the rest is fixed here.
    return {{name, mfr, dev, type, size}, Family::page_write, 0x7FFF, IdLayout::plain, six_cycle, true, false,
            page, 0, {}, 0, 0, write_ns, timeout_ns, 0, 0, 0, 20 * MS};
}

// The small-sector parts (SST39SF, 49LF, V29C51, IM29F).
constexpr PartModel sector_part(const char* name, uint8_t mfr, uint8_t dev, uint8_t type, uint32_t size,
                                uint32_t sector, uint32_t block = 0, uint32_t lock_unit = 0,
                                bool chip_erase = true) {
    // `block`, `lock_unit` and `chip_erase` default so that most entries give only the sector
    // size.
    return {{name, mfr, dev, type, size}, Family::jedec, 0x7FFF, IdLayout::plain, false, chip_erase, false,
            0, sector, {}, block, lock_unit, 14 * US, 0, 18 * MS, 18 * MS, 18 * MS, 70 * MS};
}

constexpr PartModel boot_a_part(const char* name, uint8_t mfr, uint8_t dev, bool lockout) {
    // These parts use the 256 KB layout_a with type 21h; only `lockout` varies.
    return {{name, mfr, dev, 0x21, 256 * KB}, Family::jedec, 0x7FFF, IdLayout::lockout_at_2, false, true, lockout,
            0, 0, layout_a, 0, 0, 10 * US, 0, 100 * MS, 400 * MS, 0, 1 * S};
}

// These parts use the 256 KB layout_b with type 22h; `ids` is changed only for the entries found
// at 100h/101h.
constexpr PartModel boot_b_part(const char* name, uint8_t mfr, uint8_t dev, IdLayout ids = IdLayout::protect_at_2) {
    return {{name, mfr, dev, 0x22, 256 * KB}, Family::jedec, 0x7FF, ids, false, true, false,
            0, 0, layout_b, 0, 0, 7 * US, 0, 1000 * MS, 1000 * MS, 0, 7 * S};
}

constexpr PartModel uniform_part(const char* name, uint8_t mfr, uint8_t dev, uint8_t type,
                                 IdLayout ids = IdLayout::protect_at_2) {
    return {{name, mfr, dev, type, 512 * KB}, Family::jedec, 0x7FF, ids, false, true, false,
            0, 64 * KB, {}, 0, 0, 7 * US, 0, 1000 * MS, 1000 * MS, 0, 8 * S};
}

constexpr PartModel hub_part(const char* name, uint8_t mfr, uint8_t dev, uint8_t type, uint32_t size,
                             uint32_t lock_unit) {
    // Firmware-hub parts take their size and lock unit from the caller and a fixed 64 KB block.
    return {{name, mfr, dev, type, size}, Family::fwh, 0, IdLayout::plain, false, false, false,
            0, 0, {}, 64 * KB, lock_unit, 10 * US, 0, 0, 0, 1000 * MS, 0};
}

// The comments group entries by the probe that finds them.
constexpr std::array models{
    // Found by the direct (90h) probe.
    hub_part("Intel 82802AA", 0x89, 0xAF, 0x31, 256 * KB, 64 * KB),
    hub_part("Intel 82802AB", 0x89, 0xAD, 0x31, 512 * KB, 64 * KB),
    hub_part("Intel 82802AC", 0x89, 0xAC, 0x31, 1024 * KB, 64 * KB),
    hub_part("89:94", 0x89, 0x94, 0x02, 128 * KB, 0),
    hub_part("C2:1A", 0xC2, 0x1A, 0x03, 128 * KB, 0),
    hub_part("C2:2A", 0xC2, 0x2A, 0x13, 256 * KB, 0),
    PartModel{{"SST SST28SF040A", 0xBF, 0x04, 0x34, 512 * KB}, Family::sst28, 0, IdLayout::plain, false, true,
              false, 0, 256, {}, 0, 0, 35 * US, 0, 2 * MS, 2 * MS, 0, 20 * MS},
    hub_part("ST M50FW040", 0x20, 0x2C, 0x37, 512 * KB, 64 * KB),
    // Found by the six-cycle probe.
    page_part("BF:07", 0xBF, 0x07, 0x01, 128 * KB, 128, true, 5 * MS, 200 * US),
    page_part("SST 29EE020", 0xBF, 0x10, 0x11, 256 * KB, 128, true, 5 * MS, 200 * US),
    page_part("DA:C1", 0xDA, 0xC1, 0x01, 128 * KB, 128, true, 10 * MS, 200 * US),
    page_part("Winbond W29C020", 0xDA, 0x45, 0x11, 256 * KB, 128, true, 10 * MS, 200 * US),
    // Found by the three-cycle probe at the 256 KB base.
    page_part("ATMEL AT29C020A", 0x1F, 0xDA, 0x11, 256 * KB, 256, false, 10 * MS, 150 * US),
    boot_a_part("ATMEL AT49F002T", 0x1F, 0x08, true),
    boot_a_part("PMC PM29F002T", 0x9D, 0x1D, false),
    boot_a_part("Winbond W49F002U", 0xDA, 0x0B, true),
    page_part("1F:D5", 0x1F, 0xD5, 0x01, 128 * KB, 128, false, 10 * MS, 150 * US),
    sector_part("BF:B5", 0xBF, 0xB5, 0x04, 128 * KB, 4 * KB),
    boot_b_part("HYUNDAI HY29F002T", 0xAD, 0xB0),
    sector_part("IMT IM29F002T", 0x7F, 0xA1, 0x14, 256 * KB, 512),
    sector_part("MOSEL V29C51002T", 0x40, 0x02, 0x14, 256 * KB, 512),
    sector_part("SST SST39SF020", 0xBF, 0xB6, 0x14, 256 * KB, 4 * KB),
    sector_part("SST SST49LF020", 0xBF, 0x61, 0x14, 256 * KB, 4 * KB),
    sector_part("SST 49LF002A", 0xBF, 0x57, 0x32, 256 * KB, 4 * KB, 64 * KB, 32 * KB),
    sector_part("SST 49LF004", 0xBF, 0x58, 0x32, 512 * KB, 4 * KB, 64 * KB, 0),
    sector_part("MOSEL V29C51004T/SYNCMOS F29C51004T", 0x40, 0x03, 0x33, 512 * KB, 1 * KB, 0, 0, false),
    sector_part("SST 49LF004A", 0xBF, 0x60, 0x36, 512 * KB, 4 * KB, 64 * KB, 64 * KB),
    sector_part("SST 39SF040", 0xBF, 0xB7, 0x38, 512 * KB, 4 * KB),
    // Found by the three-cycle probe at the top 128 KB.
    boot_b_part("SGS-THOMSON M29F002T", 0x20, 0xB0),
    boot_b_part("AMD Am29F002NT", 0x01, 0xB0),
    boot_b_part("MXIC MX29F002T", 0xC2, 0xB0),
    boot_b_part("AMIC A290021T", 0x37, 0x8C),
    boot_b_part("Winbond W49V002", 0xDA, 0xB0),
    uniform_part("AMD 29F040B", 0x01, 0xA4, 0x35),
    uniform_part("MXIC 29F040", 0xC2, 0xA4, 0x35),
    // Found only at 100h/101h.
    boot_b_part("EON EN29F002T", 0x1C, 0x92, IdLayout::eon),
    uniform_part("EON EN29F040", 0x1C, 0x04, 0x39, IdLayout::eon),
};
// clang-format on

constexpr std::array<PartInfo, models.size()> infos = [] {
    // Built at compile time in the same order, so infos[i] is models[i].info.
    std::array<PartInfo, models.size()> out{};
    for (size_t i = 0; i < models.size(); ++i) out[i] = models[i].info;
    return out;
}();

// Case-insensitive and length-exact; tolower gets unsigned char values so bytes above 7Fh stay
// defined.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// One or two hex digits, all consumed: "7" gives 07h; "", "123" and "1G" fail.
bool parse_hex_byte(std::string_view text, uint8_t& out) {
    if (text.empty() || text.size() > 2) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::span<const PartModel> part_models() { return models; }

std::span<const PartInfo> all_parts() { return infos; }

const PartModel* find_model(uint8_t manufacturer, uint8_t device) {
    for (const PartModel& m : models)
        if (m.info.manufacturer == manufacturer && m.info.device == device) return &m;
    return nullptr;
}

// Names are tried first, so an unnamed part written as its pair ("BF:07") matches by name.
// Otherwise the text splits at the first colon, and "bf:b6" gives BFh and B6h.
const PartInfo* find_part(std::string_view name_or_pair) {
    for (const PartInfo& p : infos)
        if (same_name(p.name, name_or_pair)) return &p;
    size_t colon = name_or_pair.find(':');
    uint8_t mfr = 0;
    uint8_t dev = 0;
    if (colon == std::string_view::npos || !parse_hex_byte(name_or_pair.substr(0, colon), mfr) ||
        !parse_hex_byte(name_or_pair.substr(colon + 1), dev))
        return nullptr;
    for (const PartInfo& p : infos)
        if (p.manufacturer == mfr && p.device == dev) return &p;
    return nullptr;
}

ChipRange sector_of(const PartModel& part, uint32_t offset) {
    if (part.sector != 0) {
        // Aligns down, which holds for the power-of-two sector sizes in the table: sector 1000h at
        // offset 12345h gives 12000h to 13000h.
        uint32_t start = offset & ~(part.sector - 1);
        return {start, start + part.sector};
    }
    uint32_t start = 0;
    // Walks the boot-block layout: in layout_a, offset 21000h falls in 20000h to 38000h.
    for (uint32_t size : part.layout) {
        if (offset < start + size) return {start, start + size};
        start += size;
    }
    // With no sector and no layout entry covering the offset, the whole chip is the range.
    return {0, part.info.size};
}

ChipRange protect_unit_of(const PartModel& part, uint32_t offset) {
    // The page comes first, then the sector, then the block: page 80h at offset 1234h gives 1200h
    // to 1280h.
    uint32_t unit = part.page != 0 ? part.page : part.sector != 0 ? part.sector : part.block;
    // Parts with none of the three fall back to their erase sector.
    if (unit == 0) return sector_of(part, offset);
    uint32_t start = offset & ~(unit - 1);
    return {start, start + unit};
}

}  // namespace board
