/*
 * Parses a block description into an ImageDesc. Text is taken line by line, and blank lines and
 * lines beginning with # or ; are skipped. Every other line must be key = value, with the key
 * lowercased. Keys beginning with "dmi." go to set_dmi_item, and the rest are looked up in the
 * setters table, where each Setter checks its value and stores it, returning an empty string or
 * the reason. The first reason stops parsing with the line number and key. A later line for the
 * same key overrides an earlier one, and fields never named keep ImageDesc's own defaults. The
 * size is checked once all lines are read.
 */
#include <algorithm>
#include <cctype>
#include <functional>

#include "romkit/image_desc.h"

namespace romkit {
namespace {

// The cast to uint8_t keeps a negative char from reaching isspace. A trailing \r from a CRLF line
// is trimmed here.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(uint8_t(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(uint8_t(s.back()))) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = char(std::tolower(uint8_t(c)));
    return out;
}

// No sign is accepted and empty input is refused. Parsing stops as soon as the value passes 32
// bits, so the 64-bit value cannot overflow; hex "100000000" is refused. A digit valid only in a
// larger base fails, e.g. "1A" in base 10.
bool parse_digits(std::string_view s, unsigned base, uint64_t& out) {
    if (s.empty()) return false;
    uint64_t v = 0;
    for (char c : s) {
        unsigned d;
        if (c >= '0' && c <= '9') d = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
        else return false;
        if (d >= base) return false;
        v = v * base + d;
        if (v > 0xFFFFFFFFull) return false;
    }
    out = v;
    return true;
}

// 0x1F, 1Fh or 31; a K or M suffix multiplies a decimal number.
bool parse_number(std::string_view s, uint64_t& out) {
    // "0x" alone and "h" alone fall through to the decimal branch and fail there. The hex forms
    // take no K or M, so "4Kh" fails.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return parse_digits(s.substr(2), 16, out);
    if (s.size() > 1 && (s.back() == 'h' || s.back() == 'H')) return parse_digits(s.substr(0, s.size() - 1), 16, out);
    uint64_t scale = 1;
    // For example, "4K" gives 4096 and "1M" gives 1048576. "5000000K" parses, but 5120000000 is
    // over 32 bits and is refused.
    if (!s.empty() && (s.back() == 'K' || s.back() == 'k')) scale = 1024;
    if (!s.empty() && (s.back() == 'M' || s.back() == 'm')) scale = 1024 * 1024;
    if (scale != 1) s.remove_suffix(1);
    if (!parse_digits(s, 10, out)) return false;
    out *= scale;
    return out <= 0xFFFFFFFFull;
}

bool parse_bool(std::string_view s, bool& out) {
    std::string v = lower(s);
    // Case-insensitive. Anything else leaves out untouched and returns false.
    if (v == "yes" || v == "true" || v == "on" || v == "1") return out = true, true;
    if (v == "no" || v == "false" || v == "off" || v == "0") return out = false, true;
    return false;
}

using Setter = std::function<std::string(ImageDesc&, std::string_view)>;

// `Field` is T itself or a std::optional<T>.
template <typename Field, typename T = Field>
Setter number(Field ImageDesc::*field, uint64_t max = uint64_t(T(~T(0)))) {
    return [field, max](ImageDesc& d, std::string_view v) -> std::string {
        uint64_t n;
        if (!parse_number(v, n)) return "not a number";
        if (n > max) return "out of range";
        // Assigning to an optional field also makes it present.
        d.*field = T(n);
        return {};
    };
}

template <typename T>
Setter optional_number(std::optional<T> ImageDesc::*field, uint64_t max) {
    return number<std::optional<T>, T>(field, max);
}

Setter flag(bool ImageDesc::*field) {
    return [field](ImageDesc& d, std::string_view v) -> std::string {
        // On a bad value the field keeps what it had.
        return parse_bool(v, d.*field) ? std::string() : "expected yes or no";
    };
}

Setter text(std::string ImageDesc::*field, size_t max) {
    return [field, max](ImageDesc& d, std::string_view v) -> std::string {
        // One pair of surrounding quotes is removed before the length check; a quote on one side
        // only stays as text.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.size() > max) return "longer than " + std::to_string(max) + " characters";
        d.*field = std::string(v);
        return {};
    };
}

template <typename E>
Setter choice(E ImageDesc::*field, std::vector<std::pair<std::string_view, E>> words) {
    return [field, words](ImageDesc& d, std::string_view v) -> std::string {
        // Case-insensitive. The error lists every word in table order, e.g. "expected one of good,
        // wrong".
        std::string w = lower(v);
        std::string known;
        for (auto& [name, value] : words) {
            if (w == name) return d.*field = value, std::string();
            known += (known.empty() ? "" : ", ") + std::string(name);
        }
        return "expected one of " + known;
    };
}

std::string set_modules(ImageDesc& d, std::string_view v) {
    // Cleared first, so a later modules line replaces the whole list, and "none" leaves it empty.
    d.modules.clear();
    if (lower(v) == "none") return {};
    // Items look like "boot:4K, logo:0x2000". A trailing comma just ends the loop, but an empty
    // item between two commas has no colon and is refused.
    while (!v.empty()) {
        size_t comma = v.find(',');
        std::string_view item = trim(v.substr(0, comma));
        v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
        size_t colon = item.find(':');
        if (colon == std::string_view::npos) return "expected NAME:SIZE items";
        ModuleDesc m{std::string(trim(item.substr(0, colon))), 0};
        uint64_t n;
        if (m.name.empty() || m.name.size() > 200) return "bad module name";
        // A size is 1 byte to 1 MB in any parse_number form; the name is split at its first colon.
        if (!parse_number(trim(item.substr(colon + 1)), n) || n == 0 || n > 0x100000) return "bad module size";
        m.size = uint32_t(n);
        d.modules.push_back(m);
    }
    return {};
}

std::string set_hook(ImageDesc& d, std::string_view v) {
    std::string w = lower(v);
    if (w == "none") d.hook = false;
    else if (w == "copy") d.hook = true, d.hook_version = 0x0101;
    else if (w == "inplace") d.hook = true, d.hook_version = 0x0201;
    else return "expected copy, inplace or none";
    return {};
}

std::string set_dmi_item(ImageDesc& d, std::string_view id_text, std::string_view v) {
    uint64_t id;
    // The key was lowercased, which parse_digits accepts. Low bytes 00h and 80h are refused.
    if (id_text.size() != 4 || !parse_digits(id_text, 16, id)) return "a DMI item id has four hex digits";
    if ((id & 0xFF) == 0 || (id & 0xFF) == 0x80) return "DMI item id names no field";
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // Bit 7 of the id marks a hex-digit value of even length. Id 0188h needs exactly 32 digits and
    // B084h exactly 24; other text values hold up to 250 characters.
    if (id & 0x80) {
        size_t want = id == 0x0188 ? 32 : id == 0xB084 ? 24 : 0;
        uint64_t ignored;
        if (v.empty() || v.size() % 2 || (want && v.size() != want)) return "wrong number of hex digits";
        for (char c : v)
            if (!parse_digits(std::string_view(&c, 1), 16, ignored)) return "binary DMI value is not hex";
    } else if (v.size() > 250) {
        return "DMI text longer than 250 characters";
    }
    auto same = [&](const DmiItemDesc& i) { return i.id == id; };
    auto it = std::find_if(d.dmi_items.begin(), d.dmi_items.end(), same);
    // A repeated id replaces the value in place, keeping the item's first position.
    if (it != d.dmi_items.end()) it->value = std::string(v);
    else d.dmi_items.push_back({uint16_t(id), std::string(v)});
    return {};
}

const std::vector<std::pair<std::string_view, Setter>>& setters() {
    // Built on the first call and searched linearly by key in parse_desc.
    static const std::vector<std::pair<std::string_view, Setter>> table = {
        {"size", number(&ImageDesc::size)},
        {"model", text(&ImageDesc::model, 64)},
        {"version", text(&ImageDesc::version, 32)},
        {"date", text(&ImageDesc::date, 8)},
        {"main_module", flag(&ImageDesc::main_module)},
        {"main_offset", optional_number(&ImageDesc::main_offset, 0xFFFFFFFF)},
        {"main_stamp", number(&ImageDesc::main_stamp)},
        {"main_name", text(&ImageDesc::main_name, 200)},
        {"main_checksum", choice(&ImageDesc::main_checksum_good, {{"good", true}, {"wrong", false}})},
        {"main_filler", choice(&ImageDesc::main_filler, {{"code", Filler::code}, {"random", Filler::random}})},
        {"modules", set_modules},
        {"modules_offset", optional_number(&ImageDesc::modules_offset, 0xFFFFFFFF)},
        {"modules_stamp", number(&ImageDesc::modules_stamp)},
        {"hook", set_hook},
        {"hook_version", number(&ImageDesc::hook_version)},
        {"hook_open_length", number(&ImageDesc::open_length, 0x1000)},
        {"hook_close_length", number(&ImageDesc::close_length, 0x1000)},
        {"hook_odd", flag(&ImageDesc::hook_odd)},
        {"hook_extra", flag(&ImageDesc::hook_extra)},
        {"rsdp", flag(&ImageDesc::rsdp)},
        {"rsdp_shift", number(&ImageDesc::rsdp_shift, 15)},
        {"rsdt", flag(&ImageDesc::rsdt)},
        {"facp",
         choice(&ImageDesc::facp,
                {{"first", FacpPlace::first}, {"third", FacpPlace::third}, {"none", FacpPlace::none}})},
        {"smi_port", number(&ImageDesc::smi_port)},
        {"marker", flag(&ImageDesc::marker)},
        {"decomp_page", number(&ImageDesc::decomp_page)},
        {"marker_shift", number(&ImageDesc::marker_shift, 0xF00)},
        {"decoy_block", flag(&ImageDesc::decoy_block)},
        {"bbss", flag(&ImageDesc::bbss)},
        {"bbss_offset", number(&ImageDesc::bbss_offset, 0xF00)},
        {"bbss_tail", number(&ImageDesc::bbss_tail)},
        {"areas", choice(&ImageDesc::combined, {{"split", false}, {"combined", true}})},
        {"dmi_page", number(&ImageDesc::dmi_page)},
        {"dmi_length", number(&ImageDesc::dmi_length)},
        {"escd_page", number(&ImageDesc::escd_page)},
        {"escd_length", number(&ImageDesc::escd_length)},
        {"boot_page", number(&ImageDesc::boot_page)},
        {"combined_start", number(&ImageDesc::combined_start)},
        {"combined_end", number(&ImageDesc::combined_end)},
        {"bbsn_start_zero", flag(&ImageDesc::bbsn_start_zero)},
        {"bbsn_end_zero", flag(&ImageDesc::bbsn_end_zero)},
        {"escd_first", flag(&ImageDesc::escd_first)},
        {"dmi_record_page", optional_number(&ImageDesc::dmi_record_page, 0xFF)},
        {"escd_record_page", optional_number(&ImageDesc::escd_record_page, 0xFF)},
        {"escd_size",
         [](ImageDesc& d, std::string_view v) -> std::string {
             uint64_t n;
             // Unlike the other numbers, escd_size has a lower bound as well.
             if (!parse_number(v, n) || n < 12 || n > 0xFFFF) return "expected 12 to 65535";
             d.escd_size = uint16_t(n);
             return {};
         }},
        {"dmi",
         choice(&ImageDesc::dmi,
                {{"items", DmiContent::items}, {"empty", DmiContent::empty}, {"erased", DmiContent::erased}})},
        {"escd", flag(&ImageDesc::escd)},
        {"size_code", optional_number(&ImageDesc::size_code, 0xFF)},
    };
    return table;
}

}  // namespace

uint32_t default_main_offset(uint32_t size) {
    // The program never writes the first 128 KB of a 512 KB file.
    return size == 0x80000 ? 0x20000 : 0;
}

uint8_t default_size_code(uint32_t size) {
    switch (size) {
    case 0x20000: return 0x59;
    case 0x40000: return 0x5A;
    case 0x80000: return 0x5B;
    // Sizes other than the three listed, 1 MB among them, get 5Ch.
    default: return 0x5C;
    }
}

std::optional<ImageDesc> parse_desc(std::string_view text, std::string& error) {
    ImageDesc d;
    unsigned line_no = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Lines split at \n only. line_no counts every line, blank and comment lines included, so
        // reported numbers match the file.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++line_no;
        line = trim(line);
        // # and ; start a comment only at the start of a line; later in a value they are kept.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        // The first = splits the line, so a value may itself contain =. Values keep their case,
        // and only the key is lowercased.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            error = "line " + std::to_string(line_no) + ": expected key = value";
            return std::nullopt;
        }
        std::string key = lower(trim(line.substr(0, eq)));
        std::string_view value = trim(line.substr(eq + 1));
        std::string why;
        if (key.rfind("dmi.", 0) == 0) {
            why = set_dmi_item(d, std::string_view(key).substr(4), value);
        } else {
            auto& table = setters();
            auto it = std::find_if(table.begin(), table.end(), [&](auto& e) { return e.first == key; });
            why = it == table.end() ? "unknown key" : it->second(d, value);
        }
        if (!why.empty()) {
            error = "line " + std::to_string(line_no) + ": " + key + ": " + why;
            return std::nullopt;
        }
    }
    // Checked after every line is read, so size may appear anywhere in the file.
    if (d.size < 0x20000 || d.size > 0x100000) {
        error = "size must be 128 KB to 1 MB";
        return std::nullopt;
    }
    return d;
}

}  // namespace romkit
