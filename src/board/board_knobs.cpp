/*
 * Turns the board.ini settings into a BoardKnobs record and refuses the first bad one with a
 * one-line reason that names what would be accepted. parse_knobs walks the settings map in its
 * sorted key order. It checks each value with the small parsers here (trim, parse_unsigned,
 * parse_yes_no, parse_list), fills the matching knob and returns at the first problem. Only when
 * every key has passed does offsets_outside_chip compare the stuck and protected offsets with the
 * part's size, so the chip is known whether it was set or left at its default. setting_key_problem
 * judges a single key against the same list.
 */
#include "board/board_knobs.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace board {

namespace {

// Every setting board.ini may hold; a mistyped one would otherwise do nothing.
constexpr std::array<std::string_view, 13> SETTING_KEYS = {
    "a20",        "boot_lockout",    "chip",    "cpu_mode",         "fwh_lockdown",
    "kbc_reset",  "lockout_service", "pace",    "power_fail_after", "protected_blocks",
    "stuck_bits", "video",           "vpp_low",
};

// Strips only spaces and tabs; any other character at either end, such as a carriage return, stays
// and makes the value unmatched.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// In base 16 one "0x"/"0X" prefix or one "h"/"H" suffix is dropped, never both: "0x3Fh" leaves
// "3Fh", where from_chars stops at the h and the end check refuses it. A bare "0x" is too short to
// strip and is refused the same way.
std::optional<uint64_t> parse_unsigned(std::string_view text, int base) {
    text = trim(text);
    if (base == 16) {
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
        else if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.remove_suffix(1);
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Refuses empty text, an out-of-range value, a sign, and trailing characters. For example,
    // "3F000h" parses to 258048.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<bool> parse_yes_no(std::string_view text) {
    text = trim(text);
    if (text == "yes" || text == "1" || text == "true" || text == "on") return true;
    // Empty text counts as no, so "vpp_low =" turns the knob off. Matching is case-sensitive, so
    // "Yes" is refused.
    if (text == "no" || text == "0" || text == "false" || text == "off" || text.empty()) return false;
    return std::nullopt;
}

// Calls `item` on each comma-separated entry, trimmed, and stops at the first one it rejects.
// Empty text is an empty list and succeeds, so "stuck_bits =" leaves no stuck bits.
template <typename Item>
bool parse_list(std::string_view text, Item item) {
    text = trim(text);
    while (!text.empty()) {
        const size_t comma = text.find(',');
        if (!item(trim(text.substr(0, comma)))) return false;
        if (comma == std::string_view::npos) break;
        text = trim(text.substr(comma + 1));
        if (text.empty()) return false;  // a trailing comma names nothing
    }
    return true;
}

std::string bad(std::string_view key, std::string_view value, std::string_view expected) {
    // Gives, for example, "board.ini: pace = 2 is not 0 or 1".
    return "board.ini: " + std::string(key) + " = " + std::string(value) + " is not " + std::string(expected);
}

std::string unknown_setting(std::string_view key) {
    std::string known;
    for (std::string_view k : SETTING_KEYS) known += (known.empty() ? "" : ", ") + std::string(k);
    return "board.ini: unknown setting " + std::string(key) + " (the settings are " + known + ")";
}

// Stuck bits and protected blocks name chip offsets; one beyond the part
// would rehearse nothing.
std::string offsets_outside_chip(const Settings& settings, const BoardKnobs& knobs) {
    const PartInfo* part = find_part(knobs.chip);
    // With no part found for the chip name, no offset can be judged and none is refused.
    if (!part) return {};
    char inside[96];
    // For a part of size 40000h the text reads "offsets 0 to 3FFFFh". The quoted value is the
    // setting's own text, trimmed.
    std::snprintf(inside, sizeof inside, "inside the %s (offsets 0 to %Xh)", part->name, part->size - 1);
    for (const auto& [offset, mask] : knobs.chip_knobs.stuck_bits)
        if (offset >= part->size) return bad("stuck_bits", trim(settings.at("stuck_bits")), inside);
    for (const uint32_t offset : knobs.chip_knobs.protected_blocks)
        if (offset >= part->size) return bad("protected_blocks", trim(settings.at("protected_blocks")), inside);
    return {};
}

}  // namespace

std::string setting_key_problem(std::string_view key) {
    // The match is exact and case-sensitive.
    for (std::string_view known : SETTING_KEYS)
        if (key == known) return {};
    return unknown_setting(key);
}

std::string parse_knobs(const Settings& settings, BoardKnobs& knobs) {
    // Knobs whose keys are absent keep the values they came in with. Because Settings is a
    // std::map, the problem reported is the first one in key order.
    for (const auto& [key, raw] : settings) {
        const std::string_view value = trim(raw);
        if (key == "chip") {
            if (value != "none" && !find_part(value))
                return bad(key, value, "none or a part the board knows (vboard parts lists them)");
            knobs.chip = std::string(value);
        } else if (key == "video") {
            // video is only checked here; no knob holds it.
            if (value != "colour" && value != "color" && value != "mono") return bad(key, value, "colour or mono");
        } else if (key == "a20") {
            if (value != "stuck" && value != "normal") return bad(key, value, "stuck or normal");
            knobs.a20_stuck = value == "stuck";
        } else if (key == "cpu_mode") {
            if (value != "v86" && value != "real") return bad(key, value, "v86 or real");
            knobs.v86 = value == "v86";
        } else if (key == "lockout_service") {
            if (value != "absent" && value != "present") return bad(key, value, "absent or present");
            knobs.lockout_service_absent = value == "absent";
        } else if (key == "kbc_reset") {
            if (value != "ignored" && value != "normal") return bad(key, value, "ignored or normal");
            knobs.kbc_reset_ignored = value == "ignored";
        } else if (key == "stuck_bits") {
            // Cleared first so that the list holds exactly what this setting names.
            knobs.chip_knobs.stuck_bits.clear();
            const bool ok = parse_list(value, [&](std::string_view pair) {
                // The pair splits at its first colon: "3F000:80" gives offset 3F000h and mask 80h.
                // Offsets wider than 32 bits and masks wider than a byte are refused.
                const size_t colon = pair.find(':');
                if (colon == std::string_view::npos) return false;
                const auto offset = parse_unsigned(pair.substr(0, colon), 16);
                const auto mask = parse_unsigned(pair.substr(colon + 1), 16);
                if (!offset || !mask || *offset > 0xFFFFFFFF || *mask > 0xFF) return false;
                knobs.chip_knobs.stuck_bits.emplace_back(static_cast<uint32_t>(*offset), static_cast<uint8_t>(*mask));
                return true;
            });
            if (!ok) return bad(key, value, "a list of hexadecimal OFFSET:MASK pairs");
        } else if (key == "protected_blocks") {
            knobs.chip_knobs.protected_blocks.clear();
            const bool ok = parse_list(value, [&](std::string_view item) {
                const auto offset = parse_unsigned(item, 16);
                if (!offset || *offset > 0xFFFFFFFF) return false;
                knobs.chip_knobs.protected_blocks.push_back(static_cast<uint32_t>(*offset));
                return true;
            });
            if (!ok) return bad(key, value, "a list of hexadecimal offsets");
        } else if (key == "boot_lockout" || key == "fwh_lockdown" || key == "vpp_low") {
            const auto yes = parse_yes_no(value);
            if (!yes) return bad(key, value, "yes or no");
            (key == "boot_lockout"       ? knobs.chip_knobs.boot_lockout
                 : key == "fwh_lockdown" ? knobs.chip_knobs.fwh_lockdown
                                         : knobs.chip_knobs.vpp_low) = *yes;
        } else if (key == "power_fail_after") {
            // Decimal only. Any valid count, 0 included, leaves power_fail_after holding a value.
            const auto count = parse_unsigned(value, 10);
            if (!count) return bad(key, value, "a count of flash write cycles");
            knobs.power_fail_after = count;
        } else if (key == "pace") {
            // Only the texts 0 and 1 are accepted; the yes/no words are not.
            if (value != "0" && value != "1") return bad(key, value, "0 or 1");
            knobs.pace = value == "1";
        } else {
            return unknown_setting(key);
        }
    }
    return offsets_outside_chip(settings, knobs);
}

}  // namespace board
