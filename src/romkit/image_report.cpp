/*
 * Builds the ImageReport for an image: each module with its decode and CRC result, the main BIOS
 * module and what the probes find in its decoded memory, the area map from the decompression
 * block's *BBSS* and *BBSN* records, the DMI block that map leads to, and the boot block seen as
 * the board sees it in recovery. Map addresses are 32-bit, with the image's last byte at
 * FFFFFFFFh, and area_bytes turns them back into offsets. read_decomp runs before read_dmi, which
 * needs its map.
 */
#include "romkit/image_report.h"

#include <algorithm>
#include <cstring>

#include "romkit/bios_segment.h"
#include "romkit/board_data.h"
#include "romkit/decomp_block.h"
#include "romkit/image_format.h"
#include "romkit/le_bytes.h"
#include "romkit/lzh_module.h"
#include "romkit/md5_digest.h"
#include "romkit/romkit.h"

namespace romkit {
namespace {

// Caps a module's declared original size before decode_module allocates that many bytes.
constexpr uint32_t MODULE_LIMIT = 16u << 20;

const char* decode_text(DecodeResult r) {
    switch (r) {
    case DecodeResult::ok: return "decoded";
    case DecodeResult::unsupported_method: return "method not decoded";
    case DecodeResult::bad_table: return "bad table";
    case DecodeResult::incomplete: return "data run past the image end";
    case DecodeResult::too_large: return "original size too large";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

BiosView view_of(std::span<const uint8_t> memory) {
    BiosView v;
    v.present = true;
    v.model = probe_model(memory);
    v.version = probe_bios_version(memory);
    v.date = probe_bios_date(memory);
    v.hook = probe_hook(memory);
    v.smi = probe_smi_port(memory);
    return v;
}

std::optional<uint32_t> find_record(std::span<const uint8_t> block, const char* name) {
    // Records start on 16-byte boundaries of the block, and only their 6-byte names are compared.
    for (uint32_t at = 0; at + 6 <= block.size(); at += 16)
        if (std::memcmp(&block[at], name, 6) == 0) return at;
    return std::nullopt;
}

uint32_t bbsn_field(std::span<const uint8_t> block, uint32_t at, uint32_t field) {
    // A field beyond the block's end reads as 0, the same as an empty field.
    return fits(block.size(), at + field, 4) ? get32(block, at + field) : 0;
}

DecompReport read_decomp(std::span<const uint8_t> b) {
    DecompReport r;
    uint32_t size = uint32_t(b.size());
    // The marker is looked for only at the start of each 4 KB page of the top 64 KB, so smaller
    // images have no decompression block.
    if (size < 0x10000) return r;
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t at = size - 0x10000 + i * 0x1000;
        if (std::equal(DECOMP_MARKER.begin(), DECOMP_MARKER.end(), b.begin() + at)) {
            r.found = true;
            r.offset = at;
            break;
        }
    }
    if (!r.found) return r;
    auto block = b.subspan(r.offset, std::min<uint32_t>(DECOMP_BLOCK_SIZE, size - r.offset));
    r.bbss_at = find_record(block, "*BBSS*");
    if (r.bbss_at && fits(block.size(), *r.bbss_at, BBSS_SIZE)) {
        uint32_t at = *r.bbss_at;
        // The record counts only when bytes 14 and 15 are both FFh; the fields at +18, +22 and +26
        // are 4 KB page numbers, so page FFFEh gives F0000000h + FFFE000h = FFFFE000h.
        r.bbss_usable = block[at + 14] == 0xFF && block[at + 15] == 0xFF;
        if (r.bbss_usable) {
            r.map.dmi_start = 0xF0000000u + get16(block, at + 18) * 0x1000u;
            r.map.dmi_length = get16(block, at + 20);
            r.map.escd_start = 0xF0000000u + get16(block, at + 22) * 0x1000u;
            r.map.escd_length = get16(block, at + 24);
            r.map.bootblock_start = 0xF0000000u + get16(block, at + 26) * 0x1000u;
            r.map.bootblock_length = 0x4000;
        }
    }
    r.bbsn_at = find_record(block, "*BBSN*");
    // *BBSN* replaces the DMI and ESCD ranges with one shared, inclusive range, e.g. FFFF0000h to
    // FFFF3FFFh gives length 4000h, and keeps the boot block from *BBSS*; map_known still rests on
    // *BBSS* alone.
    if (r.bbsn_at) {
        uint32_t at = *r.bbsn_at;
        uint32_t start = bbsn_field(block, at, 6), end = bbsn_field(block, at, 10);
        // As if the image sat in a chip of its own size.
        uint32_t pair = size == 0x40000 ? 14 : size == 0x80000 ? 22 : size == 0x100000 ? 30 : 0;
        if (start == 0 && pair) start = bbsn_field(block, at, pair);
        if (end == 0 && pair) end = bbsn_field(block, at, pair + 4);
        r.map.dmi_start = r.map.escd_start = start;
        r.map.dmi_length = r.map.escd_length = end - start + 1;
        r.map.combined = true;
    }
    r.map_known = r.bbss_usable;
    return r;
}

// The bytes of an area, when it lies inside the image.
std::optional<std::span<const uint8_t>> area_bytes(std::span<const uint8_t> b, uint32_t start, uint32_t length) {
    // The 32-bit sum wraps: in a 512 KB image, FFFF0000h + 80000h leaves offset 70000h.
    uint32_t at = start + uint32_t(b.size());
    if (length == 0 || !fits(b.size(), at, length)) return std::nullopt;
    return b.subspan(at, length);
}

DmiReport read_dmi(std::span<const uint8_t> b, const DecompReport& decomp) {
    DmiReport none;
    // The comma expression stores the reason, then returns that report.
    if (!decomp.map_known) return none.source = "no area map", none;
    auto area = area_bytes(b, decomp.map.dmi_start, decomp.map.dmi_length);
    if (!area) return none.source = "DMI area outside the image", none;
    if (!decomp.map.combined) {
        DmiReport r = read_dmi_block(area->first(std::min<size_t>(area->size(), DMI_BLOCK_BYTES)));
        r.area_found = true;
        r.source = "DMI area";
        return r;
    }
    std::vector<uint8_t> data;
    // Only whole pages are scanned. The first page tagged PAGE_DMI starts a run of page[4] pages,
    // each adding qp[1] bytes (at most PAGE_DATA) from its offset 8; the pages after it are not
    // checked for the tag, and no later run is read.
    uint32_t pages = uint32_t(area->size() / PAGE_SIZE);
    for (uint32_t p = 0; p < pages; ++p) {
        auto page = area->subspan(p * PAGE_SIZE, PAGE_SIZE);
        if (page[0] != PAGE_DMI) continue;
        uint32_t count = page[4];
        for (uint32_t q = p; q < p + count && q < pages; ++q) {
            auto qp = area->subspan(q * PAGE_SIZE, PAGE_SIZE);
            uint32_t n = std::min<uint32_t>(qp[1], PAGE_DATA);
            data.insert(data.end(), qp.begin() + 8, qp.begin() + 8 + n);
        }
        DmiReport r = read_dmi_block(data);
        r.area_found = true;
        r.source = "combined area, page " + std::to_string(p) + ", " + std::to_string(count) + " pages";
        return r;
    }
    return none.source = "combined area without DMI pages", none;
}

}  // namespace

DmiReport read_image_dmi(std::span<const uint8_t> image) { return read_dmi(image, read_decomp(image)); }

DmiReport read_dmi_block(std::span<const uint8_t> block) {
    DmiReport r;
    // Fewer than 8 bytes cannot hold the signature and the used length at +4.
    if (block.size() < 8 || std::memcmp(block.data(), "ADFD", 4) != 0) return r;
    r.signature = true;
    r.used = get16(block, 4);
    if (r.used > block.size()) {
        r.problem = "used length beyond the block";
        return r;
    }
    // The first used bytes must sum to 0 modulo 256.
    r.checksum_ok = byte_sum(block.first(r.used)) == 0;
    // Index entries are 4 bytes from offset 8: a big-endian id, then a little-endian item offset;
    // an id of 0 ends the index. A problem stops the walk but keeps the items already read.
    for (uint32_t e = 8;; e += 4) {
        if (!fits(r.used, e, 4)) return r.problem = "index without an end entry", r;
        if (block[e] == 0 && block[e + 1] == 0) return r;
        uint16_t id = uint16_t(block[e] << 8 | block[e + 1]);
        uint32_t at = get16(block, e + 2);
        uint32_t end = at;
        // A binary item (id bit 80h) ends where the next entry's item starts, or at used for the
        // last entry; a string runs through its NUL, which stays in the value.
        if (id & 0x80) {
            end = fits(r.used, e + 4, 4) ? get16(block, e + 6) : r.used;
        } else {
            while (end < r.used && block[end] != 0) ++end;
            if (end == r.used) return r.problem = "string without its end", r;
            ++end;
        }
        if (at > end || end > r.used) return r.problem = "item outside the block", r;
        r.items.push_back({id, std::vector<uint8_t>(block.begin() + at, block.begin() + end)});
    }
}

ImageReport read_image_report(std::span<const uint8_t> b) {
    ImageReport r;
    r.not_an_image = image_format_problem(b);
    r.size = uint32_t(b.size());
    // The 16-bit sum wraps: a 512 KB image of FFh bytes gives 7F80000h, which prints as 0000.
    for (uint8_t x : b) r.byte_sum = uint16_t(r.byte_sum + x);

    for (auto& h : list_modules(b)) {
        ModuleReport m{h, {}, false};
        std::vector<uint8_t> data;
        // Only modules with a correct header checksum are decoded, and their CRC compares crc16 of
        // the decoded bytes with the header's value.
        auto result = h.header_checksum_ok ? decode_module(b, h, data, MODULE_LIMIT) : DecodeResult::incomplete;
        if (!h.header_checksum_ok) m.decoded = "not decoded";
        else if (result != DecodeResult::ok) m.decoded = decode_text(result);
        else m.crc_ok = crc16(data) == h.crc, m.decoded = m.crc_ok ? "crc ok" : "crc wrong";
        r.modules.push_back(std::move(m));
    }

    r.main_offset = find_main_module(b);
    std::vector<uint8_t> bios;
    if (!r.main_offset) r.main_decode = "no main module";
    else if (!decode_main_bios(b, bios)) r.main_decode = "does not decode";
    else r.main_decode = "decoded", r.main_bios = view_of(bios);
    r.checksum = main_checksum(b, r.main_offset);
    r.decomp = read_decomp(b);
    r.dmi = read_dmi(b, r.decomp);

    if (b.size() >= BOOT_BLOCK_SIZE) {
        auto boot = b.last(BOOT_BLOCK_SIZE);
        r.boot_md5 = md5_hex(boot);
        // The board's recovery view: the boot block at the top of segment F000h, blank below.
        std::vector<uint8_t> memory(REAL_SIZE, 0xFF);
        std::copy(boot.begin(), boot.end(), memory.end() - BOOT_BLOCK_SIZE);
        r.boot_block = view_of(memory);
    }
    r.boot_check = check_boot_block(b);
    std::vector<uint8_t> checked;
    r.main_bios_check = check_main_bios(b, checked);
    // The size code is the byte 1FA7h below the image end, read only when the image is at least
    // that long.
    if (b.size() >= 0x1FA7) r.size_code = b[b.size() - 0x1FA7];
    return r;
}

}  // namespace romkit
