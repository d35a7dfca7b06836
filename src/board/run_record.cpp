/*
 * Keeps the run's counters and writes the run record's header and closing statistics. BracketWatch
 * is told of each operation a chip starts. It counts the operation and remembers it as the last
 * one. It records a violation line unless interrupts are off and the remote lockout reads 17h.
 * Only VIOLATIONS_LISTED lines are written; later violations are just counted.
 * record_run_statistics writes the bracket records first, then bus, port and operation counts,
 * violations and virtual time.
 */
#include "board/run_record.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "board/board_files.h"
#include "board/bracket_record.h"
#include "board/cpu_state.h"
#include "board/firmware_services.h"
#include "board/virtual_clock.h"

namespace board {

namespace {

// Beyond this many, violations are only counted: a whole chip written
// outside the bracket would otherwise fill the record.
constexpr uint64_t VIOLATIONS_LISTED = 20;
// The remote lockout value that, with interrupts off, marks an operation as inside the bracket.
constexpr uint16_t LOCKOUT_FOR_FLASHING = 0x17;

// One argument on one line of the record: quoted when empty or holding a
// blank, control bytes as \xNN.
std::string shown_argument(std::string_view argument) {
    std::string shown;
    for (unsigned char c : argument) {
        if (c >= 0x20 && c != 0x7F) {
            shown += char(c);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        shown += escaped;
    }
    const bool quote = argument.empty() || argument.find(' ') != std::string_view::npos;
    return quote ? "'" + shown + "'" : shown;
}

std::string command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string shown;
    // Arguments are NUL-separated. The terminator after the last one ends the loop without adding
    // an empty argument, while an empty argument in the middle shows as ''.
    for (size_t start = 0; start < arguments.size();) {
        size_t end = arguments.find('\0', start);
        if (end == std::string::npos) end = arguments.size();
        shown += (shown.empty() ? "" : " ") + shown_argument(std::string_view(arguments).substr(start, end - start));
        start = end + 1;
    }
    return shown;
}

}  // namespace

// constinit makes the counters ready before any dynamic initialisation runs, so cycles counted
// early are not lost.
constinit RunStatistics the_run_statistics;

void BracketWatch::chip_operation(ChipOperationKind kind, uint32_t offset, uint32_t length) {
    auto& statistics = run_statistics();
    ++statistics.operations[static_cast<size_t>(kind)];
    const std::string_view name = operation_name(kind);
    // Counting and the last operation are updated before the bracket check, so operations inside
    // the bracket are included.
    statistics.last_operation = {name, offset, length};
    const bool interrupts_on = interrupts_enabled();
    const uint16_t lockout = remote_lockout();
    if (!interrupts_on && lockout == LOCKOUT_FOR_FLASHING) {
        return;
    }
    // The counter still rises past the limit; a 21st violation is counted but gets no line.
    if (++statistics.bracket_violations > VIOLATIONS_LISTED) {
        return;
    }
    char line[160];
    // Interrupts on with lockout 17h gives "with interrupts on". Interrupts off with lockout 1234h
    // gives "with remote lockout 1234h". Both together join the parts with " and".
    std::snprintf(line, sizeof line, "bracket violation: %.*s at chip offset %05Xh (%u bytes) with%s%s",
                  static_cast<int>(name.size()), name.data(), offset, length, interrupts_on ? " interrupts on" : "",
                  interrupts_on && lockout != LOCKOUT_FOR_FLASHING ? " and" : "");
    std::string text = line;
    if (lockout != LOCKOUT_FOR_FLASHING) {
        std::snprintf(line, sizeof line, " remote lockout %04Xh", lockout);
        text += line;
    }
    record(text);
}

BracketWatch& bracket_watch() {
    static BracketWatch watch;
    return watch;
}

std::string run_header() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the local time that the %z offset in the header shows.
    localtime_r(&now, &local);
    char started[40];
    std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S %z", &local);
    return "run: pid " + std::to_string(getpid()) + ", started " + started + "\ncommand: " + command_line() + "\n";
}

void record_run_statistics() {
    record_brackets();
    const auto& s = run_statistics();
    char line[200];
    std::snprintf(
        line, sizeof line, "bus cycles: %llu reads, %llu writes (%llu reached the chip, %llu kept off by the chipset)",
        static_cast<unsigned long long>(s.bus_reads), static_cast<unsigned long long>(s.bus_writes),
        static_cast<unsigned long long>(s.chip_writes), static_cast<unsigned long long>(s.writes_without_enable));
    record(line);
    std::snprintf(line, sizeof line, "port cycles: %llu", static_cast<unsigned long long>(s.port_cycles));
    record(line);
    std::string operations = "chip operations:";
    // Only kinds with a non-zero count are listed. The trailing comma is dropped, or " none" is
    // written when nothing was listed.
    for (size_t i = 0; i < CHIP_OPERATION_NAMES.size(); ++i) {
        if (s.operations[i] == 0) continue;
        operations += " " + std::string(CHIP_OPERATION_NAMES[i]) + " " + std::to_string(s.operations[i]) + ",";
    }
    if (operations.back() == ',') {
        operations.pop_back();
    } else {
        operations += " none";
    }
    record(operations);
    std::snprintf(line, sizeof line, "bracket violations: %llu", static_cast<unsigned long long>(s.bracket_violations));
    record(line);
    const uint64_t ns = vclock_now_ns();
    // Truncated to microseconds: 1,234,567,890 ns prints as 1.234567 s.
    std::snprintf(line, sizeof line, "virtual time: %llu.%06llu s", static_cast<unsigned long long>(ns / 1'000'000'000),
                  static_cast<unsigned long long>(ns / 1000 % 1'000'000));
    record(line);
}

}  // namespace board
