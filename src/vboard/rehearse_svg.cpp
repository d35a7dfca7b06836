/*
 * Draws a rehearsal as a standalone SVG strip chart. Coloured phase bands run along a write-cycle
 * axis, with one row of circles showing how the board booted after each cut, one row of small
 * squares for cuts that were rerun, and a legend below. rehearsal_svg gathers the first cut of
 * each phase, which sizes both the image height and the legend. It then joins phase_bands,
 * cut_marks, axis and legend in that order, so later elements paint over earlier ones. Every
 * horizontal position comes from x_of, and all text taken from results or the title passes through
 * svg_escaped.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "romkit/map_render.h"
#include "vboard/rehearsal.h"

namespace vboard {

namespace {

// Geometry, in pixels.
constexpr int WIDTH = 820;
// The left margin holds the row labels that axis draws at x=12. The plot ends at 790, 30 pixels
// inside WIDTH.
constexpr int PLOT_LEFT = 110;
constexpr int PLOT_WIDTH = 680;
// Row positions: bands span y 50 to 72, circles are centred at 100, rerun squares at 130, and the
// axis line sits at 150 with its labels below it.
constexpr int PHASE_TOP = 50;
constexpr int PHASE_HEIGHT = 22;
constexpr int OUTCOME_Y = 100;
constexpr int RERUN_Y = 130;
constexpr int AXIS_Y = 150;
// LINE is the step between legend rows, and it also enters the image height computed in
// rehearsal_svg.
constexpr int LEGEND_TOP = 195;
constexpr int LINE = 18;
// TICKS counts intervals, so the axis gets five labelled ticks, at 0, total/4, total/2, 3·total/4
// and total.
constexpr int TICKS = 4;

// Cut circles use the first three fills by outcome. Rerun squares reuse NORMAL_FILL for a restored
// chip and LOST_FILL otherwise.
constexpr const char* NORMAL_FILL = "#2e7d32";
constexpr const char* RECOVERY_FILL = "#f9a825";
constexpr const char* DEAD_FILL = "#c62828";
constexpr const char* LOST_FILL = "#212121";

struct Key {
    const char* fill;
    const char* text;
};

// The outcome rows follow the phase rows in the legend, and their count also enters the image
// height.
constexpr Key OUTCOME_KEYS[] = {
    {NORMAL_FILL, "normal boot after the cut"},
    {RECOVERY_FILL, "recovery boot after the cut"},
    {DEAD_FILL, "dead board after the cut"},
    {LOST_FILL, "rerun did not restore the chip"},
};

// snprintf truncates anything past 512 bytes, so callers append text of unbounded length, such as
// phase names, outside the pattern.
std::string format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Maps a cycle in 0..total onto the plot, e.g. cycle 500 of 1000 gives 110 + 680·0.5 = 450.
double x_of(uint64_t cycle, uint64_t total) { return PLOT_LEFT + double(PLOT_WIDTH) * double(cycle) / double(total); }

const char* outcome_fill(BootOutcome outcome) {
    switch (outcome) {
    case BootOutcome::normal: return NORMAL_FILL;
    case BootOutcome::recovery: return RECOVERY_FILL;
    case BootOutcome::dead: return DEAD_FILL;
    }
    // Reached only for a value outside the three enumerators, which is then drawn as dead.
    return DEAD_FILL;
}

std::string phase_fill(const CutResult& r) {
    // A result with no region is coloured as the main module.
    return std::string(romkit::region_fill(r.region.value_or(romkit::RegionKind::main_module)));
}

// Neighbouring cuts in the same phase make one band; erases lighter than programs.
std::string phase_bands(const Rehearsal& rehearsal) {
    // Bands are placed by result index, not by each result's cut cycle. Result i starts at
    // i·total/n. With total 1000 and n 4, results 1 and 2 sharing a phase give one band from cycle
    // 250 to 750, which is pixels 280 to 620.
    const uint64_t n = rehearsal.results.size(), total = rehearsal.total;
    std::string svg;
    // Setting i to j+1 puts each result in exactly one band, so a phase that recurs after another
    // phase gets a band of its own.
    for (uint64_t i = 0; i < n;) {
        const std::string phase = phase_text(rehearsal.results[i]);
        uint64_t j = i;
        while (j + 1 < n && phase_text(rehearsal.results[j + 1]) == phase) ++j;
        // Multiplying before dividing keeps the integer fraction exact. The last band ends at
        // n·total/n = total, the plot's right edge.
        const double from = x_of(i * total / n, total), to = x_of((j + 1) * total / n, total);
        // The erase shading is decided by the band's first result only.
        const bool erase = rehearsal.results[i].operation.find("erase") != std::string::npos;
        svg += format(
            "<rect class=\"phase\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\" "
            "fill-opacity=\"%s\"><title>",
            from, PHASE_TOP, to - from, PHASE_HEIGHT, phase_fill(rehearsal.results[i]).c_str(), erase ? "0.5" : "1");
        svg += romkit::svg_escaped(phase) + "</title></rect>\n";
        i = j + 1;
    }
    return svg;
}

std::string cut_marks(const Rehearsal& rehearsal) {
    std::string svg;
    for (const CutResult& r : rehearsal.results) {
        // Circles are placed at each result's actual cut cycle, so they need not line up with the
        // index-based spans of the bands.
        const double x = x_of(r.cut, rehearsal.total);
        svg += format("<circle class=\"cut\" cx=\"%.1f\" cy=\"%d\" r=\"4\" fill=\"%s\"><title>", x, OUTCOME_Y,
                      outcome_fill(r.outcome));
        svg += format("cut after %llu write cycles: ", static_cast<unsigned long long>(r.cut)) +
            romkit::svg_escaped(phase_text(r)) + "</title></circle>\n";
        if (!r.rerun) continue;
        // The square is 6 pixels wide, so subtracting 3 from x and from RERUN_Y centres it on the
        // circle's x within the rerun row.
        svg += format("<rect class=\"rerun\" x=\"%.1f\" y=\"%d\" width=\"6\" height=\"6\" fill=\"%s\"/>\n", x - 3,
                      RERUN_Y - 3, r.restored ? NORMAL_FILL : LOST_FILL);
    }
    return svg;
}

std::string axis(uint64_t total) {
    std::string svg = format("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"black\"/>\n", PLOT_LEFT, AXIS_Y,
                             PLOT_LEFT + PLOT_WIDTH, AXIS_Y);
    for (int t = 0; t <= TICKS; ++t) {
        // Tick values round down: a total of 1001 gives ticks at 0, 250, 500, 750 and 1001.
        const uint64_t cycle = total * uint64_t(t) / TICKS;
        const double x = x_of(cycle, total);
        svg +=
            format("<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"black\"/>\n", x, AXIS_Y, x, AXIS_Y + 5);
        svg += format("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%llu</text>\n", x, AXIS_Y + 18,
                      static_cast<unsigned long long>(cycle));
    }
    svg += format("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">write cycles that reached the chip</text>\n",
                  PLOT_LEFT + PLOT_WIDTH / 2, AXIS_Y + 34);
    svg += format("<text x=\"12\" y=\"%d\">phase</text>\n", PHASE_TOP + 15);
    svg += format("<text x=\"12\" y=\"%d\">boot</text>\n", OUTCOME_Y + 4);
    svg += format("<text x=\"12\" y=\"%d\">rerun</text>\n", RERUN_Y + 4);
    return svg;
}

// The first cut of each phase, in the order the update reaches them.
std::vector<const CutResult*> first_of_each_phase(const Rehearsal& rehearsal) {
    std::vector<const CutResult*> firsts;
    for (const CutResult& r : rehearsal.results) {
        bool seen = false;
        // Phases are compared by text. The list keeps the order in which each phase first appears
        // in the results.
        for (const CutResult* first : firsts) seen = seen || phase_text(*first) == phase_text(r);
        if (!seen) firsts.push_back(&r);
    }
    return firsts;
}

std::string legend(const std::vector<const CutResult*>& phases) {
    std::string svg;
    int y = LEGEND_TOP;
    for (const CutResult* r : phases) {
        // Each swatch copies the styling of its band, with erase phases drawn at half opacity.
        const bool erase = r->operation.find("erase") != std::string::npos;
        svg += format(
            "<rect class=\"key\" x=\"12\" y=\"%d\" width=\"20\" height=\"12\" fill=\"%s\" fill-opacity=\"%s\"/>\n", y,
            phase_fill(*r).c_str(), erase ? "0.5" : "1");
        svg += format("<text x=\"40\" y=\"%d\">", y + 10) + romkit::svg_escaped(phase_text(*r)) + "</text>\n";
        // Outcome keys continue from the y where the phase rows stop, with no gap.
        y += LINE;
    }
    for (const Key& key : OUTCOME_KEYS) {
        svg += format("<circle class=\"key\" cx=\"22\" cy=\"%d\" r=\"5\" fill=\"%s\"/>\n", y + 6, key.fill);
        svg += format("<text x=\"40\" y=\"%d\">%s</text>\n", y + 10, key.text);
        y += LINE;
    }
    return svg;
}

}  // namespace

std::string rehearsal_svg(const Rehearsal& rehearsal, const std::string& title) {
    const std::vector<const CutResult*> phases = first_of_each_phase(rehearsal);
    // With 3 phases the height is 195 + (3+4)·18 + 12 = 333, which leaves room below the last
    // legend row.
    const int height = LEGEND_TOP + int(phases.size() + std::size(OUTCOME_KEYS)) * LINE + 12;
    std::string svg = format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
        "font-family=\"sans-serif\" font-size=\"12\">\n",
        WIDTH, height, WIDTH, height);
    svg += "<title>" + romkit::svg_escaped(title) + "</title>\n";
    // The white background must come first so that every later element paints over it.
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"12\" y=\"24\" font-weight=\"bold\">" + romkit::svg_escaped(title) + "</text>\n";
    svg += phase_bands(rehearsal) + cut_marks(rehearsal) + axis(rehearsal.total) + legend(phases);
    return svg + "</svg>\n";
}

}  // namespace vboard
