/*
 * Renders an ImageReport as the text `romkit info` prints. Out gathers printf-formatted lines into
 * one string, and quoted, hex_bytes and item_value make field values printable. print_format,
 * print_view, print_areas and print_power_up each write one part. format_image_report calls them
 * in a fixed order, format line first, while format_not_an_image writes only the format and size
 * lines. Nothing here reads the image; every value comes from the report.
 */
#include "romkit/info_print.h"

#include <cstdarg>
#include <cstdio>

#include "dmi/dmi.h"
#include "dmi/dmi_fields.h"
#include "uuid/uuid_text.h"

namespace romkit {
namespace {

class Out {
public:
    // The format attribute (format at argument 2, values from 3, counting the implicit this) lets
    // the compiler check each call's arguments.
    void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buf[2048];
        va_list args;
        va_start(args, format);
        // vsnprintf cuts a line longer than 2047 bytes to fit the buffer; the newline is added
        // either way.
        std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        text_ += buf;
        text_ += '\n';
    }
    std::string text_;
};

// Printable text in quotes; other bytes as \xNN.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        // The quote and the backslash are escaped too, so a"b prints as "a\x22b" and no inner byte
        // looks like the closing quote.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string hex_bytes(const std::vector<uint8_t>& v) {
    std::string out;
    // Room for two uppercase digits and the terminator; bytes are joined without separators, so
    // 0Ah, FFh gives "0AFF".
    char buf[4];
    for (uint8_t b : v) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

// Strings quoted, the UUID in its canonical form, other binary items in hexadecimal.
std::string item_value(const DmiItem& item) {
    // UUID text is used only when the item holds exactly UUID_SIZE bytes; otherwise the 80h bit
    // picks hex or quoted text.
    if (item.id == DMI_UUID_ID && item.value.size() == UUID_SIZE)
        return uuid_smbios_text(std::span<const uint8_t, UUID_SIZE>(item.value.data(), UUID_SIZE));
    if (item.id & 0x80) return hex_bytes(item.value);
    std::string text(item.value.begin(), item.value.end());
    // read_dmi_block keeps a string's NUL in the value, so one trailing NUL is dropped before
    // quoting.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return quoted(text);
}

void print_view(Out& o, const char* prefix, const BiosView& v) {
    o.line("%smodel: %s", prefix, quoted(v.model).c_str());
    const HookFind& h = v.hook;
    if (!h.found) {
        o.line("%shook: none", prefix);
    } else {
        // With no refusal the suffix is ", in place" for version 0201h and ", copied" otherwise,
        // followed by the empty refusal; with a refusal it is ", refused: " and its text.
        o.line(
            "%shook: F000:%04X version %04Xh open %04X:%04X length %u close %04X:%04X length %u%s%s", prefix, h.offset,
            h.version, h.open_segment, h.open_offset, h.open_length, h.close_segment, h.close_offset, h.close_length,
            h.refusal.empty() ? (h.version == 0x0201 ? ", in place" : ", copied") : ", refused: ", h.refusal.c_str());
    }
    const SmiFind& s = v.smi;
    if (s.refusal.empty())
        o.line("%ssmi port: %04Xh (RSDP F000:%04X, RSDT %08Xh, FACP entry %u at %08Xh)", prefix, s.smi_port,
               s.rsdp_offset, s.rsdt_address, s.facp_entry, s.facp_address);
    else o.line("%ssmi port: none (%s)", prefix, s.refusal.c_str());
}

void print_areas(Out& o, const Areas& a) {
    // A combined map holds the same range for DMI and ESCD, so it is printed once.
    if (a.combined)
        o.line("area map: combined %08Xh length %Xh, boot block %08Xh length %Xh", a.dmi_start, a.dmi_length,
               a.bootblock_start, a.bootblock_length);
    else
        o.line("area map: dmi %08Xh length %Xh, escd %08Xh length %Xh, boot block %08Xh length %Xh", a.dmi_start,
               a.dmi_length, a.escd_start, a.escd_length, a.bootblock_start, a.bootblock_length);
}

// What a board holding this image would do at power-up.
void print_power_up(Out& o, const ImageReport& r) {
    // A dead boot block ends this part; the unsealed and live states go on to say whether the main
    // BIOS would run.
    switch (r.boot_check.state) {
    case BootBlockState::dead: o.line("power-up: dead, %s", r.boot_check.reason.c_str()); return;
    case BootBlockState::unsealed: o.line("boot block record: none (started unchecked)"); break;
    case BootBlockState::live: o.line("boot block record: crc ok"); break;
    }
    if (r.main_bios_check.empty()) o.line("power-up: normal boot of the main BIOS");
    else o.line("power-up: recovery from the boot block, %s", r.main_bios_check.c_str());
}

// Whether the file is an image at all, with its size and modules when it is.
void print_format(Out& o, const ImageReport& r) {
    if (!r.not_an_image.empty()) {
        o.line("format: not a BIOS image of this format (%s)", r.not_an_image.c_str());
        return;
    }
    // Sizes are cut to whole units: 180000h prints as 1 MB, and 60000h as 384 KB.
    const bool megabytes = r.size >= 1u << 20;
    o.line("format: BIOS image, %u %s, %zu module%s", megabytes ? r.size >> 20 : r.size >> 10, megabytes ? "MB" : "KB",
           r.modules.size(), r.modules.size() == 1 ? "" : "s");
}

}  // namespace

std::string format_not_an_image(const ImageReport& r) {
    Out o;
    print_format(o, r);
    o.line("size: %u (%Xh)", r.size, r.size);
    return o.text_;
}

std::string format_image_report(const ImageReport& r) {
    Out o;
    print_format(o, r);
    // 20000h bytes is 128 KB.
    o.line("size: %u (%Xh)%s", r.size, r.size, r.size % 0x20000 ? ", not a multiple of 128 KB" : "");
    o.line("byte sum: %04X", r.byte_sum);
    o.line("modules: %zu", r.modules.size());
    for (auto& m : r.modules) {
        const ModuleHeader& h = m.header;
        o.line("module %05Xh: %s packed %u original %u stamp %08Xh level %u name %s header checksum %s, %s", h.offset,
               quoted(h.method).c_str(), h.packed, h.original, h.stamp, h.level, quoted(h.name).c_str(),
               h.header_checksum_ok ? "ok" : "wrong", m.decoded.c_str());
    }
    if (r.main_offset) o.line("main module: %05Xh, %s", *r.main_offset, r.main_decode.c_str());
    else o.line("main module: none");
    if (r.main_bios.present) {
        print_view(o, "main ", r.main_bios);
        o.line("main bios: version %s, date %s", r.main_bios.version.c_str(), r.main_bios.date.c_str());
    }

    const MainChecksum& c = r.checksum;
    switch (c.status) {
    case MainChecksum::ok: o.line("compressed checksum: stored %02Xh, sum %02Xh, ok", c.stored, c.sum); break;
    case MainChecksum::wrong: o.line("compressed checksum: stored %02Xh, sum %02Xh, wrong", c.stored, c.sum); break;
    case MainChecksum::not_found: o.line("compressed checksum: no main module"); break;
    case MainChecksum::short_file:
        o.line("compressed checksum: file ends inside the range of %u bytes", c.range);
        break;
    case MainChecksum::range_too_large:
        o.line("compressed checksum: range of %u bytes, 128 KB or more", c.range);
        break;
    }

    const DecompReport& d = r.decomp;
    if (!d.found) {
        o.line("decompression block: none");
    } else {
        // offset - size is the block's address with the image's last byte at FFFFFFFFh: 7F000h in
        // a 512 KB image gives FFFFF000h.
        o.line("decompression block: %05Xh (%08Xh)", d.offset, d.offset - r.size);
        if (d.bbss_at) o.line("*BBSS*: +%03Xh, %s", *d.bbss_at, d.bbss_usable ? "usable" : "not usable");
        else o.line("*BBSS*: none");
        if (d.bbsn_at) o.line("*BBSN*: +%03Xh", *d.bbsn_at);
        else o.line("*BBSN*: none");
    }
    if (d.map_known) print_areas(o, d.map);
    else o.line("area map: unknown");

    const DmiReport& dmi = r.dmi;
    if (!dmi.signature) {
        // Without a signature, source holds why no block was read; area_found adds that an area
        // was read but did not begin with the signature.
        o.line("dmi block: none (%s%s)", dmi.source.c_str(), dmi.area_found ? ": no signature" : "");
    } else {
        o.line("dmi block: %s, used %u, checksum %s, %zu items", dmi.source.c_str(), dmi.used,
               dmi.checksum_ok ? "ok" : "wrong", dmi.items.size());
        for (auto& item : dmi.items)
            o.line("dmi %04Xh: %s%s", item.id, dmi_item_label(item.id).c_str(), item_value(item).c_str());
        // The problem comes after the items read before the index broke off.
        if (!dmi.problem.empty()) o.line("dmi block problem: %s", dmi.problem.c_str());
    }

    // boot_md5 stays empty when the image is shorter than a boot block, and then the boot block
    // view was never filled.
    if (!r.boot_md5.empty()) {
        o.line("boot block md5: %s", r.boot_md5.c_str());
        print_view(o, "boot block ", r.boot_block);
    }
    print_power_up(o, r);
    if (r.size_code) {
        uint8_t code = *r.size_code;
        // 5Ah and 5Bh name 256 KB and 512 KB; every other code prints as 128 KB.
        o.line("size code: %02Xh (%s)", code, code == 0x5A ? "256 KB" : code == 0x5B ? "512 KB" : "128 KB");
    }
    return o.text_;
}

}  // namespace romkit
