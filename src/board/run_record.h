#pragma once
// What the board counts and watches during a run, for last-run.txt.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/flash_chip.h"

namespace board {

// A chip operation as it started; its kind is one of the chip models' literals.
struct ChipOperation {
    std::string_view kind;
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct RunStatistics {
    uint64_t bus_reads = 0;
    uint64_t bus_writes = 0;
    uint64_t writes_without_enable = 0;  // flash writes the chipset kept from the chip
    uint64_t chip_writes = 0;            // write cycles that reached the chip
    uint64_t port_cycles = 0;
    std::array<uint64_t, CHIP_OPERATION_NAMES.size()> operations{};  // by ChipOperationKind
    uint64_t bracket_violations = 0;
    ChipOperation last_operation;  // what a power failure interrupts
};

// Constant-initialised, so that reaching it costs no guard on every cycle.
extern RunStatistics the_run_statistics;
inline RunStatistics& run_statistics() { return the_run_statistics; }

// Watches the operations a chip starts: counts them and records those that
// start outside the access bracket (interrupts on, or remote lockout not 17h).
class BracketWatch : public ChipObserver {
public:
    void chip_operation(ChipOperationKind kind, uint32_t offset, uint32_t length) override;
};

BracketWatch& bracket_watch();

// Adds the run's statistics to the record; called once as the process ends.
void record_run_statistics();

// The first lines of last-run.txt: the process, when it started, and its
// command line ("run: pid 4242, started 2024-05-01 12:00:00 +0200").
std::string run_header();

}  // namespace board
