#pragma once
// A power-cut rehearsal: one update run on copies of a board, uncut once and
// then cut at write cycles spread evenly over it; each copy rebooted and,
// where it starts, updated again. The board itself is only read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "romkit/image_map.h"

namespace vboard {

struct RehearsalPlan {
    std::filesystem::path board;
    std::filesystem::path rom;
    std::vector<std::string> options;  // pyreload's, after /AUTO:ROMFILE
    uint32_t cuts = 100;
};

enum class BootOutcome { normal, recovery, dead };

struct CutResult {
    uint64_t cut = 0;                          // write cycles that reached the chip before the power failed
    int exit_code = 0;                         // of the run that lost its power
    std::string operation;                     // the chip operation under way ("program"); empty before the first
    std::optional<romkit::RegionKind> region;  // where it was; none for the main range
    BootOutcome outcome = BootOutcome::normal;
    bool rerun = false;  // the board started, so the update ran again
    int rerun_exit = 0;
    bool restored = false;  // the chip then equals the uncut result
    bool dmi_kept = false;
    bool escd_kept = false;
};

struct Rehearsal {
    uint64_t total = 0;  // write cycles of the uncut update
    uint32_t chip_size = 0;
    std::vector<romkit::MapRegion> regions;  // of the chip the uncut update leaves
    std::vector<CutResult> results;          // in the order of their cuts
};

// The cut points: the middles of `cuts` equal stretches of `total` cycles.
std::vector<uint64_t> cut_points(uint64_t total, uint32_t cuts);

// Runs the rehearsal on copies in a temporary directory, as many at once as
// the machine has cores. Throws std::runtime_error with a one-line reason.
Rehearsal run_rehearsal(const RehearsalPlan& plan);

// "program in boot block", "sector-erase in main range", ...
std::string phase_text(const CutResult& result);

// The report: per-cut lines when `each`, the table by phase, the share of
// the run a cut leaves a dead board, and the verdict.
std::string rehearsal_report(const Rehearsal& rehearsal, bool each);

// The outcome along the write cycles, the phases marked.
std::string rehearsal_svg(const Rehearsal& rehearsal, const std::string& title);

}  // namespace vboard
