/*
 * Finds LZH modules inside a ROM image, reads their headers and decodes their data.
 * read_module_header tests one offset and works out where the coded data starts and how long it
 * is. list_modules slides that test over the image, and decode_module turns a listed header back
 * into its original bytes. find_main_module looks only at 8 KB boundaries for an -lh5- header with
 * fixed stamp bytes.
 */
#include "romkit/image_modules.h"

#include <algorithm>

#include "lh5/lh5_core.h"
#include "romkit/le_bytes.h"

namespace romkit {
namespace {

// The method field is at+2..at+6; only the dashes, the 'l' and an 'h' or 'z' are tested, and the
// byte at at+5 is not.
bool method_at(std::span<const uint8_t> b, uint32_t at) {
    return fits(b.size(), at, 7) && b[at + 2] == '-' && b[at + 3] == 'l' && (b[at + 4] == 'h' || b[at + 4] == 'z') &&
        b[at + 6] == '-';
}

}  // namespace

std::optional<ModuleHeader> read_module_header(std::span<const uint8_t> b, uint32_t at) {
    if (!method_at(b, at)) return std::nullopt;
    ModuleHeader h;
    h.offset = at;
    h.header_length = b[at];
    uint32_t hl = h.header_length;
    // A header under 22 bytes cannot reach the name-length byte at +21, so it is rejected before
    // that read.
    if (hl < 22 || !fits(b.size(), at, hl + 2)) return std::nullopt;
    h.level = b[at + 20];
    uint32_t name_length = b[at + 21];
    // The name must end within the hl + 2 header bytes; the CRC behind it is read only when it
    // fits too, and is otherwise 0.
    if (h.level > 1 || 22 + name_length > hl + 2) return std::nullopt;
    h.header_checksum_ok = byte_sum(b.subspan(at + 2, hl)) == b[at + 1];
    h.method.assign(b.begin() + at + 2, b.begin() + at + 7);
    h.packed = get32(b, at + 7);
    h.original = get32(b, at + 11);
    h.stamp = get32(b, at + 15);
    h.name.assign(b.begin() + at + 22, b.begin() + at + 22 + name_length);
    h.crc = 22 + name_length + 2 <= hl + 2 ? get16(b, at + 22 + name_length) : 0;
    // For example, a header at 100h with length byte 20h puts the data at 122h.
    h.data_offset = at + hl + 2;
    h.data_length = h.packed;
    if (h.level == 1) {
        // The extended headers belong to the compressed size; walk them to the data.
        uint32_t next = get16(b, at + hl);
        while (next != 0) {
            // A bad extended-header size returns the header with complete still false, so
            // list_modules moves on one byte and decode_module refuses it.
            if (next < 3 || next > h.data_length || !fits(b.size(), h.data_offset, next)) return h;
            h.data_offset += next;
            h.data_length -= next;
            next = get16(b, h.data_offset - 2);
        }
    }
    h.complete = fits(b.size(), h.data_offset, h.data_length);
    return h;
}

std::vector<ModuleHeader> list_modules(std::span<const uint8_t> b) {
    std::vector<ModuleHeader> out;
    uint32_t at = 0;
    while (at < b.size()) {
        auto h = read_module_header(b, at);
        // A header with a wrong checksum is still listed for the report, but the scan then
        // advances only one byte.
        if (h && h->header_checksum_ok) {
            out.push_back(*h);
            // Coded data cannot hold another module; skip it when it is all there.
            at = h->complete ? h->data_offset + h->data_length : at + 1;
        } else {
            if (h) out.push_back(*h);
            ++at;
        }
    }
    return out;
}

std::optional<uint32_t> find_main_module(std::span<const uint8_t> b) {
    static constexpr uint8_t STAMP[] = {0x00, 0x00, 0x00, 0x50};
    // A trailing partial 8 KB block is never tried, since the whole block must lie inside the
    // image.
    for (uint32_t at = 0; fits(b.size(), at, MAIN_BLOCK); at += MAIN_BLOCK) {
        if (std::equal(b.begin() + at + 2, b.begin() + at + 7, "-lh5-") &&
            std::equal(b.begin() + at + 15, b.begin() + at + 19, STAMP))
            return at;
    }
    return std::nullopt;
}

DecodeResult decode_module(std::span<const uint8_t> b, const ModuleHeader& h, std::vector<uint8_t>& out,
                           uint32_t limit) {
    if (!h.complete) return DecodeResult::incomplete;
    if (h.original > limit) return DecodeResult::too_large;
    auto data = b.subspan(h.data_offset, h.data_length);
    // out is sized and zeroed before the method check, so after unsupported_method it holds zeros
    // of the original size.
    out.assign(h.original, 0);
    if (h.method == "-lh0-") {
        if (h.data_length < h.original) return DecodeResult::incomplete;
        std::copy_n(data.begin(), h.original, out.begin());
        return DecodeResult::ok;
    }
    if (h.method != "-lh5-" && h.method != "-lh4-") return DecodeResult::unsupported_method;
    return lh5_decode_stream(data, out) == 0 ? DecodeResult::ok : DecodeResult::bad_table;
}

}  // namespace romkit
