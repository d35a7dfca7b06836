#include "romkit/lzh_archive.h"

#include "lh5/lh5_core.h"
#include "romkit/le_bytes.h"
#include "romkit/lzh_module.h"

namespace romkit {

namespace {

// Walks the chain of extended headers that starts with a size field at
// `at`, each ending in the size of the next; their total length, or an
// error when one is malformed or runs past `limit`.
std::string walk_extended(std::span<const uint8_t> b, size_t at, size_t limit, size_t& total)
{
    total = 0;
    if (at + 2 > limit) return "header cut off";
    size_t size = get16(b, at);
    size_t pos = at + 2;
    while (size != 0) {
        if (size < 3) return "malformed extended header";
        if (pos + size > limit) return "extended header runs past the end";
        total += size;
        pos += size;
        size = get16(b, pos - 2);
    }
    return {};
}

std::string read_level01(std::span<const uint8_t> b, LzhMember& m)
{
    const size_t h = b[0];
    if (h < 20 || b.size() < h + 2) return "header cut off";
    if (byte_sum(b.subspan(2, h)) != b[1]) return "header checksum mismatch";
    const size_t name_len = b[21];
    const size_t crc_at = 22 + name_len;
    const uint32_t packed = get32(b, 7);
    size_t data_at = h + 2;
    size_t data_size = packed;
    if (m.level == 0) {
        if (crc_at > h + 2) return "header cut off";
        m.has_crc = crc_at + 2 <= h + 2;
    } else {
        // Level 1: the extended headers follow the header and count in the packed size.
        if (crc_at + 5 > h + 2) return "header cut off";
        m.has_crc = true;
        size_t extended = 0;
        std::string err = walk_extended(b, h, b.size(), extended);
        if (!err.empty()) return err;
        if (extended > packed) return "extended headers larger than the packed size";
        data_at += extended;
        data_size -= extended;
    }
    if (m.has_crc) m.crc = get16(b, crc_at);
    if (b.size() - data_at < data_size) return "data cut off";
    m.data = b.subspan(data_at, data_size);
    return {};
}

std::string read_level2(std::span<const uint8_t> b, LzhMember& m)
{
    if (b.size() < 26) return "header cut off";
    const size_t total = get16(b, 0);
    if (total < 26 || b.size() < total) return "header cut off";
    size_t extended = 0;
    std::string err = walk_extended(b, 24, total, extended);
    if (!err.empty()) return err;
    m.has_crc = true;
    m.crc = get16(b, 21);
    const uint32_t packed = get32(b, 7);
    if (b.size() - total < packed) return "data cut off";
    m.data = b.subspan(total, packed);
    return {};
}

// Keeps the CRC-16 of what passes on to the caller's sink.
struct CrcSink {
    Lh5Sink sink;
    void* context;
    uint16_t crc;
};

int pass_on_with_crc(std::span<const uint8_t> bytes, void* context)
{
    auto* checked = static_cast<CrcSink*>(context);
    checked->crc = crc16_update(checked->crc, bytes);
    return checked->sink(bytes, checked->context);
}

int append_to_vector(std::span<const uint8_t> bytes, void* context)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), bytes.begin(), bytes.end());
    return 0;
}

}  // namespace

std::string read_first_member(std::span<const uint8_t> archive, LzhMember& member)
{
    if (archive.empty() || archive[0] == 0) return "no member in the archive";
    if (archive.size() < 22) return "header cut off";
    member = {};
    member.method.assign(archive.begin() + 2, archive.begin() + 7);
    member.original_size = get32(archive, 11);
    member.level = archive[20];
    if (member.level <= 1) return read_level01(archive, member);
    if (member.level == 2) return read_level2(archive, member);
    return "header level " + std::to_string(member.level) + " not supported";
}

std::string unpack_member_to(const LzhMember& member, Lh5Sink sink, void* context)
{
    // The size is the header's claim: a few bytes may claim gigabytes.
    if (member.original_size > UNPACK_LIMIT)
        return "original size of " + std::to_string(member.original_size) + " bytes is more than romkit unpacks (" +
               std::to_string(UNPACK_LIMIT >> 20) + " MB)";
    const bool stored = member.method == "-lh0-";
    if (stored && member.data.size() < member.original_size) return "data cut off";
    CrcSink checked{sink, context, 0};
    if (stored) {
        if (pass_on_with_crc(member.data.first(member.original_size), &checked) != 0) return SINK_STOPPED;
    } else if (member.method == "-lh4-" || member.method == "-lh5-") {
        // -lh4- streams only reach 4 KB back, which the 8 KB history covers.
        const int result = lh5_decode_to(member.data, member.original_size, pass_on_with_crc, &checked);
        if (result == 1) return "bad code table";
        if (result != 0) return SINK_STOPPED;
    } else {
        return "method " + member.method + " not supported";
    }
    if (member.has_crc && checked.crc != member.crc) return "CRC-16 mismatch";
    return {};
}

std::string unpack_member(const LzhMember& member, std::vector<uint8_t>& out)
{
    out.clear();
    if (member.original_size <= UNPACK_LIMIT) out.reserve(member.original_size);
    return unpack_member_to(member, append_to_vector, &out);
}

}  // namespace romkit
