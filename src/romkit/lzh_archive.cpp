/*
 * Reads the members of an LZH archive held in memory. read_member takes the header level from byte
 * 20 and hands the header to read_level01 or read_level2. These fill an LzhMember with its name,
 * stamp, CRC and a span over the coded data, and for levels 1 and 2 they gather the extended
 * headers with walk_extended. read_members steps from member to member by each one's size until a
 * zero byte, the archive's end or a bad header. unpack_member_to decodes through a CrcSink that
 * sums the CRC-16 of each piece before passing it on, then compares that sum with the header's;
 * the data spans point into the caller's archive, which must outlive the members.
 */
#include "romkit/lzh_archive.h"

#include <algorithm>

#include "lh5/lh5_core.h"
#include "romkit/le_bytes.h"
#include "romkit/lzh_module.h"

namespace romkit {

namespace {

constexpr uint8_t EXT_NAME = 0x01;
constexpr uint8_t EXT_DIRECTORY = 0x02;
constexpr uint8_t EXT_UNIX_TIME = 0x54;

// What the extended headers tell beyond their length.
struct Extended {
    // Bytes taken by all extended headers, each counted with its trailing size field; level 1
    // moves the data start on by this much.
    size_t total = 0;
    std::string name;
    std::string directory;
    bool has_unix_time = false;
    uint32_t unix_time = 0;
};

// `field` is one extended header without its trailing size: a type byte, then the content. It is
// never empty, because walk_extended refuses sizes under 3. A later header of the same type
// overwrites an earlier one, and a Unix time needs four bytes after the type.
void note_extended(std::span<const uint8_t> field, Extended& ext) {
    const uint8_t type = field[0];
    const std::string text(field.begin() + 1, field.end());
    if (type == EXT_NAME) ext.name = text;
    else if (type == EXT_DIRECTORY) ext.directory = text;
    else if (type == EXT_UNIX_TIME && field.size() >= 5) ext.has_unix_time = true, ext.unix_time = get32(field, 1);
}

// Walks the chain of extended headers that starts with a size field at
// `at`, each ending in the size of the next; what they hold, or an error
// when one is malformed or runs past `limit`.
std::string walk_extended(std::span<const uint8_t> b, size_t at, size_t limit, Extended& ext) {
    // Cleared first, so nothing of an earlier walk survives an error return.
    ext = {};
    if (at + 2 > limit) return "header cut off";
    size_t size = get16(b, at);
    size_t pos = at + 2;
    // Each size counts its own header's bytes, including the two-byte size of the next, so after
    // pos += size the next size sits at pos - 2. Example: size 7 at pos 30 covers bytes 30 to 36,
    // and the next size is read from 35.
    while (size != 0) {
        // A header needs at least its type byte and the next size; a size of 1 or 2 would leave
        // note_extended no type byte to read.
        if (size < 3) return "malformed extended header";
        if (pos + size > limit) return "extended header runs past the end";
        note_extended(b.subspan(pos, size - 2), ext);
        ext.total += size;
        pos += size;
        size = get16(b, pos - 2);
    }
    return {};
}

// MS-DOS archivers separate directories with a backslash, Unix ones with '/',
// and extended headers with FFh; romkit shows and extracts with '/'.
std::string slashed(std::string path) {
    for (char& c : path)
        if (c == '\\' || static_cast<uint8_t>(c) == 0xFF) c = '/';
    return path;
}

// Extended names win over the base header's name. A directory is joined in front, with a '/' added
// when it lacks one, so directory BIOS and name X.ROM give BIOS/X.ROM.
void take_extended_name(const Extended& ext, LzhMember& m) {
    if (!ext.name.empty()) m.name = slashed(ext.name);
    if (!ext.directory.empty()) {
        std::string directory = slashed(ext.directory);
        if (!directory.ends_with('/')) directory += '/';
        m.name = directory + m.name;
    }
}

// Levels 0 and 1 share a base header. b[0] is the count h of header bytes after the first two and
// b[1] their byte sum; the packed size sits at 7, the stamp at 15, the name length at 21, the name
// at 22 and the CRC-16 right behind the name. The data starts at h + 2.
std::string read_level01(std::span<const uint8_t> b, LzhMember& m) {
    const size_t h = b[0];
    if (h < 20 || b.size() < h + 2) return "header cut off";
    if (byte_sum(b.subspan(2, h)) != b[1]) return "header checksum mismatch";
    const size_t name_len = b[21];
    const size_t crc_at = 22 + name_len;
    const uint32_t packed = get32(b, 7);
    size_t data_at = h + 2;
    size_t data_size = packed;
    m.stamp = get32(b, 15);
    m.name = slashed(std::string(b.begin() + 22, b.begin() + std::min(crc_at, h + 2)));
    if (m.level == 0) {
        if (crc_at > h + 2) return "header cut off";
        // A level-0 header carries a CRC-16 only when two bytes are left after the name.
        m.has_crc = crc_at + 2 <= h + 2;
    } else {
        // Level 1: the extended headers follow the header and count in the packed size.
        if (crc_at + 5 > h + 2) return "header cut off";
        m.has_crc = true;
        Extended ext;
        // The chain starts at the size field in the header's last two bytes and may run to the
        // archive's end, since its headers lie in the packed data.
        std::string err = walk_extended(b, h, b.size(), ext);
        if (!err.empty()) return err;
        // Checked so that data_size below cannot wrap.
        if (ext.total > packed) return "extended headers larger than the packed size";
        data_at += ext.total;
        data_size -= ext.total;
        take_extended_name(ext, m);
        if (ext.has_unix_time) m.unix_stamp = true, m.stamp = ext.unix_time;
    }
    if (m.has_crc) m.crc = get16(b, crc_at);
    // Written as a subtraction so it cannot overflow; data_at never exceeds b.size(), because the
    // header and extended-header checks above bound it.
    if (b.size() - data_at < data_size) return "data cut off";
    m.data = b.subspan(data_at, data_size);
    m.size = data_at + data_size;
    return {};
}

// A level-2 header starts with its total size, which covers the extended headers starting at byte
// 24; the CRC is at 21, the Unix stamp at 15 and the packed size at 7, and the data follows the
// whole header. The name comes only from extended headers, so without one it stays empty.
std::string read_level2(std::span<const uint8_t> b, LzhMember& m) {
    if (b.size() < 26) return "header cut off";
    const size_t total = get16(b, 0);
    if (total < 26 || b.size() < total) return "header cut off";
    Extended ext;
    std::string err = walk_extended(b, 24, total, ext);
    if (!err.empty()) return err;
    take_extended_name(ext, m);
    m.has_crc = true;
    m.crc = get16(b, 21);
    m.unix_stamp = true;
    m.stamp = get32(b, 15);
    const uint32_t packed = get32(b, 7);
    if (b.size() - total < packed) return "data cut off";
    m.data = b.subspan(total, packed);
    m.size = total + packed;
    return {};
}

// Keeps the CRC-16 of what passes on to the caller's sink.
struct CrcSink {
    // Lets pass_on_with_crc stand as the decoder's sink by holding the caller's sink and context
    // and the CRC so far, which starts at 0.
    Lh5Sink sink;
    void* context;
    uint16_t crc;
};

int pass_on_with_crc(std::span<const uint8_t> bytes, void* context) {
    auto* checked = static_cast<CrcSink*>(context);
    checked->crc = crc16_update(checked->crc, bytes);
    return checked->sink(bytes, checked->context);
}

int append_to_vector(std::span<const uint8_t> bytes, void* context) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), bytes.begin(), bytes.end());
    return 0;
}

}  // namespace

std::string read_member(std::span<const uint8_t> archive, size_t at, LzhMember& member) {
    // Reset so that a failed read leaves no field of an earlier member behind.
    member = {};
    if (at >= archive.size() || archive[at] == 0) return NO_MEMBER;
    const std::span<const uint8_t> b = archive.subspan(at);
    // 22 bytes reach the name length at 21, which read_level01 reads before anything else is
    // checked.
    if (b.size() < 22) return "header cut off";
    member.method.assign(b.begin() + 2, b.begin() + 7);
    member.original_size = get32(b, 11);
    member.level = b[20];
    std::string err = member.level <= 1 ? read_level01(b, member)
        : member.level == 2             ? read_level2(b, member)
                                        : "header level " + std::to_string(member.level) + " not supported";
    // Taken from the span, so at level 1 it leaves out the extended headers that the header's
    // packed size counts, and it is 0 after an error that left data unset.
    member.packed_size = static_cast<uint32_t>(member.data.size());
    return err;
}

std::string read_first_member(std::span<const uint8_t> archive, LzhMember& member) {
    return read_member(archive, 0, member);
}

std::vector<LzhMember> read_members(std::span<const uint8_t> archive, std::string& problem) {
    std::vector<LzhMember> members;
    problem.clear();
    for (size_t at = 0; at < archive.size();) {
        LzhMember member;
        const std::string err = read_member(archive, at, member);
        if (err == NO_MEMBER) break;
        if (!err.empty()) {
            problem = "member " + std::to_string(members.size() + 1) + " at offset " + std::to_string(at) + ": " + err;
            break;
        }
        // On success member.size is at least 22, so each pass moves on.
        at += member.size;
        members.push_back(std::move(member));
    }
    return members;
}

std::string unpack_member_to(const LzhMember& member, Lh5Sink sink, void* context) {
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
        // A result of 1 is the decoder's table error; any other nonzero result is taken as the
        // sink refusing.
        if (result == 1) return "bad code table";
        if (result != 0) return SINK_STOPPED;
    } else {
        return "method " + member.method + " not supported";
    }
    if (member.has_crc && checked.crc != member.crc) return "CRC-16 mismatch";
    return {};
}

std::string unpack_member(const LzhMember& member, std::vector<uint8_t>& out) {
    out.clear();
    // The reserve keeps to the same limit, so a huge claimed size is refused by unpack_member_to
    // rather than allocated here.
    if (member.original_size <= UNPACK_LIMIT) out.reserve(member.original_size);
    return unpack_member_to(member, append_to_vector, &out);
}

}  // namespace romkit
