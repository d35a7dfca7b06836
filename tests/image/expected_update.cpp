/*
 * Works out, from the layout rules alone, the flash contents an update must leave, so tests can
 * compare a real run byte for byte. Update holds a working copy of the chip and maps physical
 * addresses to offsets in chip and file, both of which end just below 4 GB. expected_chip applies
 * its steps in a fixed order: an optional erase that keeps the areas, the main ranges from the
 * file, the DMI/ESCD step, then the boot block. Each step overwrites what earlier steps left in
 * the ranges it touches.
 */
#include "expected_update.h"

#include <algorithm>

namespace image_test {

namespace {

// 4 GB; the last byte of every image sits at physical address TOP - 1.
constexpr uint64_t TOP = uint64_t{1} << 32;
constexpr uint32_t BOOT_SIZE = 0x4000;
constexpr uint32_t PAGE = 256;

// The chip being built; `in` must outlive it, and `chip` starts as a copy of the chip before the
// update.
struct Update {
    const UpdateInput& in;
    std::vector<uint8_t> chip;

    uint64_t size() const { return chip.size(); }
    // For example, on a 256 KB chip, 0xFFFFC000 - (2^32 - 0x40000) gives offset 0x3C000.
    uint64_t chip_at(uint32_t phys) const { return phys - (TOP - size()); }
    // The same address maps to a different offset when file and chip sizes differ, as with a 256
    // KB file on a 512 KB chip.
    uint64_t file_at(uint32_t phys) const { return phys - (TOP - in.file.size()); }

    // The range [phys, phys + length) must lie inside both the file and the chip.
    void from_file(uint32_t phys, uint64_t length) {
        std::copy_n(in.file.begin() + static_cast<long>(file_at(phys)), length,
                    chip.begin() + static_cast<long>(chip_at(phys)));
    }
    void fill(uint64_t offset, uint64_t length, uint8_t value) {
        std::fill_n(chip.begin() + static_cast<long>(offset), length, value);
    }
};

// Compares the last 16 KB of chip and file; both must hold at least BOOT_SIZE bytes.
bool boot_blocks_differ(const UpdateInput& in) {
    return !std::equal(in.chip.end() - BOOT_SIZE, in.chip.end(), in.file.end() - BOOT_SIZE);
}

// The size code is read at a fixed distance from the chip's end: 5Ah gives 256 KB, 5Bh gives 512
// KB, and any other byte gives 128 KB.
uint64_t coded_size(const std::vector<uint8_t>& chip) {
    const uint8_t code = chip[chip.size() - 0x1FA7];
    return code == 0x5A ? 0x40000 : code == 0x5B ? 0x80000 : 0x20000;
}

void main_ranges(Update& u) {
    const Layout& map = u.in.file_layout;
    // On a 512 KB chip, the lower 256 KB is erased when the combined flags disagree or when the
    // chip's coded size is not the file's size. For example, a 256 KB file with code 5Ah keeps
    // those bytes.
    if (u.size() == 0x80000 && (u.in.chip_combined != map.combined || coded_size(u.in.chip) != u.in.file.size()))
        u.fill(0, 0x40000, 0xFF);
    // A 512 KB file is copied only from 128 KB above its start; the chip keeps its own lowest 128
    // KB there, or FFh if that part was erased.
    const uint64_t base = u.in.file.size() == 0x80000 ? 0xFFFA0000 : TOP - u.in.file.size();
    uint64_t end = map.boot_start;
    if (map.combined) {
        // Split areas lower the end to the lowest area start that lies in the top 64 KB. With the
        // defaults (DMI FFFFB000h, ESCD FFFFA000h), the end becomes FFFFA000h.
        end = map.dmi_start >= base ? map.dmi_start : map.boot_start;
    } else {
        for (uint32_t start : {map.dmi_start, map.escd_start})
            if (start >= 0xFFFF0000 && start < end) end = start;
    }
    u.from_file(static_cast<uint32_t>(base), end - base);
    // The gap between the higher area's end and the boot block also takes the file's bytes. With
    // DMI at FFFFA000h+1000h and ESCD at FFFF9000h+1000h, FFFFB000h..FFFFC000h is copied. The
    // defaults end at FFFFC000h, so nothing is copied for them.
    if (map.dmi_start >= 0xFFFF0000 && map.escd_start >= 0xFFFF0000) {
        const uint64_t upper =
            std::max(uint64_t{map.dmi_start} + map.dmi_length, uint64_t{map.escd_start} + map.escd_length);
        if (upper < map.boot_start) u.from_file(static_cast<uint32_t>(upper), map.boot_start - upper);
    }
}

// Pages of one copy of the area whose type this source gives, in their order.
void take_pages(std::vector<uint8_t>& out, const uint8_t* area, uint64_t length, bool dmi, bool escd) {
    // Only whole 256-byte pages are taken, and a trailing partial page is dropped. Each page's
    // first byte is its type, and pages of other types are dropped.
    for (uint64_t p = 0; p + PAGE <= length; p += PAGE) {
        const uint8_t type = area[p];
        if ((type == 4 && dmi) || (type == 3 && escd)) out.insert(out.end(), area + p, area + p + PAGE);
    }
}

void dmi_and_escd(Update& u) {
    const Layout& map = u.in.file_layout;
    // A split area takes the file's bytes only under its option; otherwise the chip's bytes stay.
    if (!map.combined) {
        if (u.in.cdmi) u.from_file(map.dmi_start, map.dmi_length);
        if (u.in.cescd) u.from_file(map.escd_start, map.escd_length);
        return;
    }
    const uint64_t length = map.dmi_length;
    // Only whole 8 KB pieces of the file's copy are read.
    std::vector<uint8_t> file_copy(length, 0xFF);
    // With a length of 2800h, only 2000h bytes are copied and the rest stays FFh.
    std::copy_n(u.in.file.begin() + static_cast<long>(u.file_at(map.dmi_start)), length / 0x2000 * 0x2000,
                file_copy.begin());
    std::vector<uint8_t> packed;
    take_pages(packed, file_copy.data(), length, u.in.cdmi, u.in.cescd);
    // The flags are inverted, so each page type comes from the file or from the chip, never both.
    // The file's pages go first.
    take_pages(packed, u.chip.data() + u.chip_at(map.dmi_start), length, !u.in.cdmi, !u.in.cescd);
    // Pads with FFh, or cuts the packed pages down to the area's length.
    packed.resize(length, 0xFF);
    std::copy(packed.begin(), packed.end(), u.chip.begin() + static_cast<long>(u.chip_at(map.dmi_start)));
}

}  // namespace

std::vector<uint8_t> expected_chip(const UpdateInput& in) {
    Update u{in, in.chip};
    const Layout& map = in.file_layout;
    // Taken from the untouched chip and file, before any step changes `u.chip`.
    const bool differ = boot_blocks_differ(in);
    if (in.whole_chip_part && differ) {
        // The chip is erased; only the areas are carried across.
        u.chip.assign(in.chip.size(), 0xFF);
        const auto keep = [&](uint32_t start, uint32_t length) {
            std::copy_n(in.chip.begin() + static_cast<long>(u.chip_at(start)), length,
                        u.chip.begin() + static_cast<long>(u.chip_at(start)));
        };
        keep(map.dmi_start, map.dmi_length);
        // A combined area is already covered by the DMI pair.
        if (!map.combined) keep(map.escd_start, map.escd_length);
    }
    main_ranges(u);
    dmi_and_escd(u);
    // Written last, so it overrides whatever the main-range step left in the top 16 KB.
    if (differ) u.from_file(map.boot_start, BOOT_SIZE);
    return u.chip;
}

}  // namespace image_test
