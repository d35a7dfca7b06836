#include "board/bracket_record.h"

#include <cstdio>
#include <string>

#include "board/board_files.h"

namespace board {

namespace {

// A whole-chip update makes a few dozen brackets and about a million chip
// cycles: brackets beyond this many are only summed, and no cycle inside a
// bracket gets a line of its own.
constexpr uint64_t BRACKETS_LISTED = 100;
constexpr uint64_t UNGUARDED_WRITES_LISTED = 20;
constexpr uint64_t IDENTIFICATION_LISTED = 50;

struct Tally {
    uint64_t reads = 0;
    uint64_t writes = 0;
};

struct Brackets {
    bool open = false;
    uint64_t number = 0;        // of the open or the last bracket
    Tally inside;               // of the open bracket
    bool enable_seen = false;   // the write-enable bit was set at some time in it
    bool write_enable = false;  // the bit as the chipset holds it now (clear at power-up)
    Tally unlisted;             // the brackets past those listed
    uint64_t unlisted_enabled = 0;
    Tally unguarded;  // chip cycles with interrupts on
    uint64_t identification_changes = 0;
};

Brackets brackets;

std::string count(uint64_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

void close_bracket(const char* how) {
    Brackets& b = brackets;
    b.open = false;
    if (b.number > BRACKETS_LISTED) {
        b.unlisted.reads += b.inside.reads;
        b.unlisted.writes += b.inside.writes;
        b.unlisted_enabled += b.enable_seen ? 1 : 0;
        return;
    }
    std::string line = "bracket " + std::to_string(b.number) + how + ": " + count(b.inside.reads, "chip read") + ", " +
        count(b.inside.writes, "chip write") + ", write enable ";
    line += !b.enable_seen ? "never set" : b.write_enable ? "set and left set" : "set";
    record(line);
}

}  // namespace

void note_interrupts(bool enabled) {
    Brackets& b = brackets;
    if (!enabled && !b.open) {
        b.open = true;
        ++b.number;
        b.inside = {};
        b.enable_seen = b.write_enable;
    } else if (enabled && b.open) {
        close_bracket("");
    }
}

void note_write_enable(bool enabled) {
    brackets.write_enable = enabled;
    if (enabled && brackets.open) brackets.enable_seen = true;
}

void note_chip_read() { ++(brackets.open ? brackets.inside : brackets.unguarded).reads; }

void note_chip_write(uint32_t phys, uint8_t value, bool reached_chip) {
    Brackets& b = brackets;
    if (b.open) {
        ++b.inside.writes;
        return;
    }
    if (++b.unguarded.writes > UNGUARDED_WRITES_LISTED) return;
    char line[96];
    std::snprintf(line, sizeof line, "chip write with interrupts on: %02Xh at %08Xh%s", value, phys,
                  reached_chip ? "" : " (kept off by the chipset)");
    record(line);
}

void note_identification(bool entered, uint32_t phys, uint8_t value) {
    Brackets& b = brackets;
    if (++b.identification_changes > IDENTIFICATION_LISTED) return;
    const std::string where = b.open ? "in bracket " + std::to_string(b.number) : std::string("with interrupts on");
    char command[32];
    std::snprintf(command, sizeof command, " (%02Xh at %08Xh)", value, phys);
    record(std::string("identification mode ") + (entered ? "entered " : "left ") + where + command);
}

void record_brackets() {
    Brackets& b = brackets;
    if (b.open) close_bracket(" (open when the run ended)");
    if (b.number > BRACKETS_LISTED) {
        record("brackets " + std::to_string(BRACKETS_LISTED + 1) + " to " + std::to_string(b.number) +
               ", not listed one by one: " + count(b.unlisted.reads, "chip read") + ", " +
               count(b.unlisted.writes, "chip write") + ", write enable set in " + std::to_string(b.unlisted_enabled));
    }
    record("brackets: " + std::to_string(b.number) + "; chip cycles with interrupts on: " +
           count(b.unguarded.reads, "read") + ", " + count(b.unguarded.writes, "write"));
    if (b.identification_changes > IDENTIFICATION_LISTED) {
        record("identification mode changes: " + std::to_string(b.identification_changes));
    }
}

}  // namespace board
