/*
 * Parses the rehearse command's words into a RehearsalPlan, runs the rehearsal, and prints or
 * plots the result. The board directory is optional and is recognised only by being an existing
 * directory, so the first plain word is tried as a directory before it is taken as the ROM file.
 * Only words starting with "--" belong to vboard; every other word after ROMFILE, including
 * single-dash ones, passes to pyreload unchanged.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "board/board_files.h"
#include "vboard/commands.h"
#include "vboard/rehearsal.h"

namespace vboard {

namespace {

namespace fs = std::filesystem;

// Upper bound on --cuts. Each cut runs pyreload, a vboard reset and possibly a second pyreload on
// its own board copy.
constexpr unsigned long MOST_CUTS = 1000000;

struct RehearseWords {
    RehearsalPlan plan;
    std::string svg_file;
    bool each = false;
};

uint32_t cut_count(const std::string& word) {
    char* end = nullptr;
    const unsigned long count = std::strtoul(word.c_str(), &end, 10);
    // strtoul accepts a leading minus and wraps it, so a leading "-" is refused by its first
    // character. "10x" fails at *end, and "0" or anything above MOST_CUTS is out of range.
    if (word.empty() || *end != '\0' || word[0] == '-' || count == 0 || count > MOST_CUTS)
        throw CommandError("--cuts takes a count from 1 to " + std::to_string(MOST_CUTS) + ", not " + word);
    return uint32_t(count);
}

// [DIR] ROMFILE [pyreload options]: the first word is the board when it is
// a directory; everything after ROMFILE goes to pyreload as it stands.
RehearseWords parse(const Words& words) {
    RehearseWords parsed;
    std::vector<std::string> plain;
    for (size_t i = 0; i < words.size(); ++i) {
        const bool has_value = i + 1 < words.size();
        if (words[i] == "--cuts") {
            if (!has_value) throw CommandError("--cuts needs a count");
            parsed.plan.cuts = cut_count(words[++i]);
        } else if (words[i] == "--svg") {
            if (!has_value) throw CommandError("--svg needs a file");
            parsed.svg_file = words[++i];
        } else if (words[i] == "--each") {
            parsed.each = true;
        } else if (words[i].starts_with("--")) {
            throw CommandError("unknown option " + words[i]);
        } else {
            plain.push_back(words[i]);
        }
    }
    std::error_code ec;
    // The error_code keeps a missing or unreadable path from throwing; such a path simply counts
    // as not a directory. For example, "rom.bin X" uses board_dir(nullopt), ROM "rom.bin" and
    // pyreload option "X".
    const bool with_dir = !plain.empty() && fs::is_directory(plain[0], ec);
    // With a directory, two plain words are needed (DIR and ROMFILE); without one, a single word
    // is enough.
    if (plain.size() < (with_dir ? 2u : 1u)) throw CommandError("which ROMFILE?");
    parsed.plan.board = board_dir(with_dir ? std::optional(plain[0]) : std::nullopt);
    parsed.plan.rom = plain[with_dir ? 1 : 0];
    parsed.plan.options.assign(plain.begin() + (with_dir ? 2 : 1), plain.end());
    return parsed;
}

std::string update_line(const RehearsalPlan& plan) {
    // Used only in the printed title and header. The arguments actually run use the absolute ROM
    // path built in run_rehearsal.
    std::string line = "/AUTO:" + plan.rom.string();
    for (const std::string& option : plan.options) line += " " + option;
    return line;
}

}  // namespace

void rehearse_command(const Words& words) {
    const RehearseWords parsed = parse(words);
    const RehearsalPlan& plan = parsed.plan;
    std::error_code ec;
    // Checked before run_rehearsal so a mistyped ROM fails before any copy is made or process
    // started.
    if (!fs::is_regular_file(plan.rom, ec)) throw std::runtime_error("cannot read " + plan.rom.string());
    const Rehearsal rehearsal = run_rehearsal(plan);
    const std::string chip = board::read_settings(plan.board)["chip"];
    const std::string title = "power cuts in pyreload " + update_line(plan) + " on " + chip;
    // An SVG sent to standard output replaces the text report; an SVG written to a file comes in
    // addition to it.
    if (!parsed.svg_file.empty() && write_output(parsed.svg_file, rehearsal_svg(rehearsal, title))) return;
    std::printf("board %s (%s), pyreload %s\n", plan.board.c_str(), chip.c_str(), update_line(plan).c_str());
    // results.size() equals the cut count, which is at least 1. The stretch length is rounded
    // down: 12345 cycles over 100 cuts prints 123.
    std::printf("uncut: %llu write cycles reach the chip; %zu cuts, one in the middle of each %llu\n\n",
                static_cast<unsigned long long>(rehearsal.total), rehearsal.results.size(),
                static_cast<unsigned long long>(rehearsal.total / rehearsal.results.size()));
    std::fputs(rehearsal_report(rehearsal, parsed.each).c_str(), stdout);
}

}  // namespace vboard
