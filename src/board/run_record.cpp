#include "board/run_record.h"

#include <cstdio>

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
constexpr uint16_t LOCKOUT_FOR_FLASHING = 0x17;

}  // namespace

RunStatistics& run_statistics() {
    static RunStatistics statistics;
    return statistics;
}

void BracketWatch::chip_operation(std::string_view kind, uint32_t offset, uint32_t length) {
    auto& statistics = run_statistics();
    ++statistics.operations[std::string(kind)];
    statistics.last_operation = {kind, offset, length};
    const bool interrupts_on = interrupts_enabled();
    const uint16_t lockout = remote_lockout();
    if (!interrupts_on && lockout == LOCKOUT_FOR_FLASHING) {
        return;
    }
    if (++statistics.bracket_violations > VIOLATIONS_LISTED) {
        return;
    }
    char line[160];
    std::snprintf(line, sizeof line, "bracket violation: %.*s at chip offset %05Xh (%u bytes) with%s%s",
                  static_cast<int>(kind.size()), kind.data(), offset, length,
                  interrupts_on ? " interrupts on" : "", interrupts_on && lockout != LOCKOUT_FOR_FLASHING ? " and" : "");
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

void record_run_statistics() {
    record_brackets();
    const auto& s = run_statistics();
    char line[200];
    std::snprintf(line, sizeof line, "bus cycles: %llu reads, %llu writes (%llu reached the chip, %llu kept off by the chipset)",
                  static_cast<unsigned long long>(s.bus_reads), static_cast<unsigned long long>(s.bus_writes),
                  static_cast<unsigned long long>(s.chip_writes),
                  static_cast<unsigned long long>(s.writes_without_enable));
    record(line);
    std::snprintf(line, sizeof line, "port cycles: %llu", static_cast<unsigned long long>(s.port_cycles));
    record(line);
    std::string operations = "chip operations:";
    if (s.operations.empty()) operations += " none";
    for (const auto& [kind, count] : s.operations) {
        operations += " " + kind + " " + std::to_string(count) + ",";
    }
    if (operations.back() == ',') operations.pop_back();
    record(operations);
    std::snprintf(line, sizeof line, "bracket violations: %llu", static_cast<unsigned long long>(s.bracket_violations));
    record(line);
    const uint64_t ns = vclock_now_ns();
    std::snprintf(line, sizeof line, "virtual time: %llu.%06llu s", static_cast<unsigned long long>(ns / 1'000'000'000),
                  static_cast<unsigned long long>(ns / 1000 % 1'000'000));
    record(line);
}

}  // namespace board
