/*
 * Turns a finished Rehearsal into text: optionally one line per cut, then a table grouping cuts by
 * the chip operation and region under way at the cut, the share of cuts that left a dead board
 * with their cycle ranges, and a one-line verdict. phase_text both names each group and keys the
 * table rows, so cuts with the same operation and region share a row. Everything is derived from
 * the CutResult fields; nothing here touches the board.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "vboard/rehearsal.h"

namespace vboard {

namespace {

// Counters for one phase. normal, recovery and dead add up to cuts, and restored can only count
// cuts that were rerun.
struct PhaseRow {
    std::string phase;
    uint32_t cuts = 0, normal = 0, recovery = 0, dead = 0, restored = 0;
};

const char* outcome_text(BootOutcome outcome) {
    switch (outcome) {
    case BootOutcome::normal: return "normal";
    case BootOutcome::recovery: return "recovery";
    case BootOutcome::dead: return "dead";
    }
    // Reached only for a value outside the enum's three cases.
    return "";
}

// Lines longer than 255 characters are truncated by snprintf.
std::string format(const char* pattern, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

std::string rerun_text(const CutResult& r) {
    if (!r.rerun) return "-";
    // A restored chip also keeps DMI and ESCD, so the additions appear only with "differs", e.g.
    // "differs (exit 1), DMI lost".
    std::string text = (r.restored ? "restored" : "differs") + format(" (exit %d)", r.rerun_exit);
    if (!r.dmi_kept) text += ", DMI lost";
    if (!r.escd_kept) text += ", ESCD lost";
    return text;
}

std::string each_cut(const Rehearsal& rehearsal) {
    std::string text =
        format("%10s  %-4s  %-30s  %-8s  %s\n", "cut after", "exit", "chip operation at the cut", "boot", "rerun");
    for (const CutResult& r : rehearsal.results)
        text += format("%10llu  %-4d  %-30s  %-8s  %s\n", static_cast<unsigned long long>(r.cut), r.exit_code,
                       phase_text(r).c_str(), outcome_text(r.outcome), rerun_text(r).c_str());
    return text + "\n";
}

std::vector<PhaseRow> phase_rows(const Rehearsal& rehearsal) {
    std::vector<PhaseRow> rows;
    for (const CutResult& r : rehearsal.results) {
        const std::string phase = phase_text(r);
        PhaseRow* row = nullptr;
        // The linear lookup keeps rows in order of first appearance along the run, so earlier
        // phases print first.
        for (PhaseRow& existing : rows)
            if (existing.phase == phase) row = &existing;
        // A new row starts with only its phase set and every count at zero.
        if (!row) row = &rows.emplace_back(PhaseRow{phase});
        ++row->cuts;
        if (r.outcome == BootOutcome::normal) ++row->normal;
        if (r.outcome == BootOutcome::recovery) ++row->recovery;
        if (r.outcome == BootOutcome::dead) ++row->dead;
        if (r.restored) ++row->restored;
    }
    return rows;
}

std::string phase_table(const std::vector<PhaseRow>& rows) {
    std::string text = format("%-30s %5s %7s %9s %5s %9s\n", "chip operation at the cut", "cuts", "normal", "recovery",
                              "dead", "restored");
    // The "all" row sums the phase rows rather than the results, so it always matches the table
    // above it.
    PhaseRow all{"all"};
    for (const PhaseRow& row : rows) {
        text += format("%-30s %5u %7u %9u %5u %9u\n", row.phase.c_str(), row.cuts, row.normal, row.recovery, row.dead,
                       row.restored);
        all.cuts += row.cuts, all.normal += row.normal, all.recovery += row.recovery, all.dead += row.dead,
            all.restored += row.restored;
    }
    return text +
        format("%-30s %5u %7u %9u %5u %9u\n", "all", all.cuts, all.normal, all.recovery, all.dead, all.restored);
}

// Each cut stands for its stretch of the run; neighbouring dead stretches join.
std::string dead_stretches(const Rehearsal& rehearsal) {
    const uint64_t n = rehearsal.results.size();
    std::string text;
    for (uint64_t i = 0; i < n;) {
        if (rehearsal.results[i].outcome != BootOutcome::dead) {
            ++i;
            continue;
        }
        uint64_t j = i;
        while (j + 1 < n && rehearsal.results[j + 1].outcome == BootOutcome::dead) ++j;
        // Cut k stands for cycles k*total/n through (k+1)*total/n - 1. With total 1000, n 10 and
        // cuts 3 and 4 dead, this prints "300-499".
        text +=
            format("%s%llu-%llu", text.empty() ? "" : ", ", static_cast<unsigned long long>(i * rehearsal.total / n),
                   static_cast<unsigned long long>((j + 1) * rehearsal.total / n - 1));
        i = j + 1;
    }
    return text;
}

std::string verdict(const Rehearsal& rehearsal, const std::vector<PhaseRow>& rows, double dead_share) {
    uint32_t reruns = 0, not_restored = 0, data_lost = 0;
    for (const CutResult& r : rehearsal.results) {
        if (!r.rerun) continue;
        ++reruns;
        if (!r.restored) ++not_restored;
        if (!r.dmi_kept || !r.escd_kept) ++data_lost;
    }
    // A rerun that did not restore the chip decides the verdict before anything else is
    // considered.
    if (not_restored > 0)
        return format("verdict: unsafe: %u of %u reruns did not restore the chip", not_restored, reruns) +
            (data_lost ? format(", and %u lost DMI or ESCD data", data_lost) : "");
    std::string dead_phases;
    for (const PhaseRow& row : rows)
        if (row.dead) dead_phases += (dead_phases.empty() ? "" : ", ") + row.phase;
    // No phase had a dead board, so every cut started, and with not_restored at zero every rerun
    // restored.
    if (dead_phases.empty())
        return "verdict: safe at every cut: the board started again each time and a rerun restored the chip";
    // Every non-dead cut gets a rerun, so zero reruns means every cut was dead.
    if (reruns == 0) return "verdict: every cut left a dead board (" + dead_phases + ")";
    // dead_share is the percentage rehearsal_report computed: 3 dead of 100 cuts prints 3.0%.
    return format("verdict: a cut during %.1f%% of the update (", dead_share) + dead_phases +
        ") leaves a dead board; after every other cut a rerun restored the chip";
}

}  // namespace

std::string phase_text(const CutResult& result) {
    // An empty operation means the run record named no chip operation before the cut.
    if (result.operation.empty()) return "before any erase or program";
    // With no region set, the offset lay outside the boot block, DMI, ESCD and combined areas, so
    // the cut counts as in the main range.
    return result.operation + " in " + (result.region ? romkit::region_kind_text(*result.region) : "main range");
}

std::string rehearsal_report(const Rehearsal& rehearsal, bool each) {
    std::string text = each ? each_cut(rehearsal) : "";
    const std::vector<PhaseRow> rows = phase_rows(rehearsal);
    text += phase_table(rows) + "\n";
    uint32_t dead = 0, reruns = 0, dmi_kept = 0, escd_kept = 0;
    for (const CutResult& r : rehearsal.results) {
        if (r.outcome == BootOutcome::dead) ++dead;
        if (!r.rerun) continue;
        ++reruns;
        if (r.dmi_kept) ++dmi_kept;
        if (r.escd_kept) ++escd_kept;
    }
    // The zero check guards against an empty result list. The share is taken over cuts; because
    // the stretches are nearly equal, it nearly equals the share of cycles.
    const double share = rehearsal.results.empty() ? 0 : 100.0 * dead / double(rehearsal.results.size());
    text += format("dead board: %.1f%% of the run (%u of %zu cuts", share, dead, rehearsal.results.size());
    // Cycle ranges are listed only when at least one cut was dead.
    text += dead ? "; write cycles about " + dead_stretches(rehearsal) + ")\n" : ")\n";
    text += format("reruns where the board started: %u, DMI data kept in %u, ESCD data kept in %u\n", reruns, dmi_kept,
                   escd_kept);
    return text + verdict(rehearsal, rows, share) + "\n";
}

}  // namespace vboard
