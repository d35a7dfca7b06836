/*
 * Reads what the program looks for in a BIOS, held as the 128 KB from E0000h. That is a hook
 * record, the SMI command port reached through RSDP, RSDT and FACP, the model string, and the
 * banner's version and date. The hook and SMI probes return what they found along with a refusal
 * string that says why the program would not use it. The probes are independent and can run in any
 * order.
 */
#include "romkit/bios_probe.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "romkit/le_bytes.h"

namespace romkit {
namespace {

constexpr uint32_t F000 = 0x10000;  // segment F000h within the 128 KB
constexpr uint32_t BANNER_OFFSET = F000 + 0xE800;
constexpr uint32_t BANNER_SHOWN = 80;
constexpr std::string_view VERSION_WORD = "Version ";
// F000h:FFF5h is index 1FFF5h of the 128 KB.
constexpr uint32_t DATE_OFFSET = F000 + 0xFFF5;
constexpr uint32_t DATE_LENGTH = 8;  // "mm/dd/yy"
constexpr size_t YEAR_AT = 6;

// Text from `from` up to a NUL, at most `most` characters, anything
// unprintable shown as '?'.
std::string text_at(std::span<const uint8_t> memory, uint32_t from, uint32_t most) {
    // Stops at the end of memory, at a NUL, or after most characters.
    std::string text;
    for (uint32_t at = from; at < memory.size() && memory[at] != 0 && text.size() < most; ++at) {
        const char c = static_cast<char>(memory[at]);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// The bytes at a physical address, when they lie inside the 128 KB.
bool readable(std::span<const uint8_t> memory, uint32_t phys, uint32_t len) {
    // Addresses below E0000h are refused before the subtraction, so it cannot wrap; fits then
    // checks the range against the buffer.
    return phys >= REAL_BASE && fits(memory.size(), phys - REAL_BASE, len);
}

}  // namespace

HookFind probe_hook(std::span<const uint8_t> m) {
    HookFind h;
    // A buffer shorter than 128 KB gives found false with an empty refusal.
    if (m.size() < REAL_SIZE) return h;
    // Records start at even offsets; the last start tried is FFEEh, whose 10-byte marker ends at
    // FFF7h.
    for (uint32_t off = 0; off <= 0xFFEE; off += 2) {
        if (std::memcmp(&m[F000 + off], "VORN_FLASH", 10) != 0) continue;
        // A marker too close to the end for the 30-byte record ends the search with "no record".
        if (!fits(m.size(), F000 + off, 30)) break;
        auto r = m.subspan(F000 + off, 30);
        h.found = true;
        h.offset = off;
        h.version = get16(r, 16);
        h.close_offset = get16(r, 18);
        h.close_segment = get16(r, 20);
        h.close_length = get16(r, 22);
        h.open_offset = get16(r, 24);
        h.open_segment = get16(r, 26);
        h.open_length = get16(r, 28);
        // Both versions are accepted, but the 1024-byte routine limit applies only to 0101h; found
        // stays true even when a refusal is set.
        if (h.version != 0x0101 && h.version != 0x0201) h.refusal = "version not 0101h or 0201h";
        else if (h.version == 0x0101 && h.close_length > 1024) h.refusal = "close routine longer than 1024 bytes";
        else if (h.version == 0x0101 && h.open_length > 1024) h.refusal = "open routine longer than 1024 bytes";
        return h;
    }
    h.refusal = "no record";
    return h;
}

SmiFind probe_smi_port(std::span<const uint8_t> m) {
    SmiFind s;
    if (m.size() < REAL_SIZE) return s;
    // The search uses 16-byte boundaries of segment F000h, and the first match wins.
    for (uint32_t off = 0; off <= 0xFFE0; off += 16) {
        if (std::memcmp(&m[F000 + off], "RSD PTR ", 8) == 0) {
            s.rsdp_found = true;
            s.rsdp_offset = off;
            break;
        }
    }
    if (!s.rsdp_found) return s.refusal = "no RSDP", s;
    s.rsdt_address = get32(m, F000 + s.rsdp_offset + 16);
    if (!readable(m, s.rsdt_address, 36)) return s.refusal = "RSDT outside the BIOS", s;
    uint32_t rsdt = s.rsdt_address - REAL_BASE;
    if (std::memcmp(&m[rsdt], "RSDT", 4) != 0) return s.refusal = "no RSDT", s;
    s.rsdt_ok = true;
    uint16_t length = get16(m, rsdt + 4);
    // Uses the low 16 bits of the length field: a length of 48 gives 3 entries, and 36 or less
    // gives none.
    uint32_t entries = length > 36 ? (length - 36u) / 4 : 0;
    for (uint32_t i = 0; i < entries; ++i) {
        if (!fits(m.size(), rsdt + 36 + 4 * i, 4)) break;
        uint32_t at = get32(m, rsdt + 36 + 4 * i);
        // Entries pointing outside the 128 KB are skipped rather than refused.
        if (!readable(m, at, 4)) continue;
        if (std::memcmp(&m[at - REAL_BASE], "FACP", 4) != 0) continue;
        // The port is read as 16 bits at offset 48, hence 50 readable bytes; the first FACP listed
        // decides, and its index is stored 1-based.
        if (!readable(m, at, 50)) return s.refusal = "FACP cut short", s;
        s.facp_entry = i + 1;
        s.facp_address = at;
        s.smi_port = get16(m, at - REAL_BASE + 48);
        return s;
    }
    s.refusal = "no FACP";
    return s;
}

std::string probe_model(std::span<const uint8_t> m) {
    std::string model;
    // Bytes are copied as they are, with no '?' for unprintable ones as text_at gives.
    for (uint32_t at = F000 + 0xECE0; at < m.size() && m[at] != 0 && model.size() < 64; ++at) model += char(m[at]);
    return model;
}

std::string probe_bios_version(std::span<const uint8_t> m) {
    const std::string banner = text_at(m, BANNER_OFFSET, BANNER_SHOWN);
    // rfind keeps the text after the last "Version " when the word appears twice; the banner is
    // cut at 80 characters first.
    const size_t at = banner.rfind(VERSION_WORD);
    return at == std::string::npos ? banner : banner.substr(at + VERSION_WORD.size());
}

std::string probe_bios_date(std::span<const uint8_t> m) {
    std::string date = text_at(m, DATE_OFFSET, DATE_LENGTH);
    // The year is widened only when exactly eight characters were read and the seventh is a digit:
    // "mm/dd/99" becomes "mm/dd/1999" and "mm/dd/03" becomes "mm/dd/2003".
    const bool two_digit_year = date.size() == YEAR_AT + 2 && date[YEAR_AT] >= '0' && date[YEAR_AT] <= '9';
    if (two_digit_year) date.insert(YEAR_AT, date[YEAR_AT] >= '8' ? "19" : "20");
    return date;
}

}  // namespace romkit
