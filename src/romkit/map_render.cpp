/*
 * Draws a list of MapRegion values as a text grid or an SVG, one cell per kilobyte and 64 cells a
 * row, followed by a legend line per region. map_text and map_svg both first call draw_styles,
 * which gives every region a letter and colours, and cell_regions, which picks for each cell the
 * region it shows. Both results are indexed by a region's position in the list, with
 * regions.size() meaning no region. legend_line builds the legend text that the two outputs trim
 * in different ways, and colour_wanted decides whether the text form gets terminal escapes.
 */
#include "romkit/map_render.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "romkit/command_io.h"

namespace romkit {
namespace {

constexpr uint32_t CELL_BYTES = 1024;
constexpr uint32_t ROW_CELLS = 64;
constexpr uint32_t ROW_BYTES = CELL_BYTES * ROW_CELLS;
// With 64 cells a row, the marks fall at +0K, +16K, +32K and +48K.
constexpr uint32_t RULER_STEP = 16;  // cells between the ruler's marks

// SVG geometry, in pixels.
constexpr int SVG_CELL_WIDTH = 10;
constexpr int SVG_CELL_HEIGHT = 16;
constexpr int SVG_LABEL_WIDTH = 80;
constexpr int SVG_MARGIN = 12;
// The step between legend rows; two of them separate the title, the map and the legend.
constexpr int SVG_LINE = 18;

struct KindStyle {
    RegionKind kind;
    char letter;           // modules other than the main one take a letter from their names
    // Appended after '0;' in an escape, so each style first resets the attributes before it.
    const char* terminal;  // SGR parameters
    const char* fill;
};

// The last entry, unknown, is also what style_of returns for a kind not listed, so it must stay
// last.
constexpr KindStyle KIND_STYLES[] = {
    {RegionKind::boot_block, 'B', "97;41", "#d73027"},     {RegionKind::decomp_block, 'D', "30;43", "#fdd835"},
    {RegionKind::main_module, 'M', "97;44", "#3f51b5"},    {RegionKind::module, '\0', "30;46", "#4fc3f7"},
    {RegionKind::dmi_area, 'I', "97;45", "#ab47bc"},       {RegionKind::escd_area, 'E', "30;42", "#66bb6a"},
    {RegionKind::combined_area, 'C', "30;105", "#f48fb1"}, {RegionKind::free, '.', "2", "#f2f2f2"},
    {RegionKind::unknown, '?', "30;47", "#9e9e9e"},
};

// Other modules alternate between these, so neighbours stay apart.
constexpr const char* MODULE_TERMINAL[] = {"30;46", "30;106", "97;104", "30;102"};
// Indexed together with MODULE_TERMINAL by the same shade, so both need the same length.
constexpr const char* MODULE_FILL[] = {"#4fc3f7", "#80deea", "#7986cb", "#aed581"};

const KindStyle& style_of(RegionKind kind) {
    for (const KindStyle& style : KIND_STYLES)
        if (style.kind == kind) return style;
    return KIND_STYLES[std::size(KIND_STYLES) - 1];
}

struct Drawn {
    char letter;
    std::string terminal;
    std::string fill;
};

// A module's letter: the first of its name's letters no other module has
// taken, else the first free one.
char module_letter(const std::string& name, const std::vector<std::pair<std::string, char>>& taken) {
    // A name seen before gets its earlier letter again, so all regions of one module share it.
    for (const auto& [other, letter] : taken)
        if (other == name) return letter;
    auto used = [&](char c) {
        return std::any_of(taken.begin(), taken.end(), [c](const auto& t) { return t.second == c; });
    };
    // Module letters are lowercase, so they never clash with the uppercase letters of the other
    // kinds; digits and other bytes are passed over. Example: with 'a' taken, a module named ACPI
    // gets 'c', and once all 26 letters are taken it gets '*'.
    for (unsigned char c : name) {
        const char lower = char(std::tolower(c));
        if (std::isalpha(c) && !used(lower)) return lower;
    }
    for (char c = 'a'; c <= 'z'; ++c)
        if (!used(c)) return c;
    return '*';
}

// One Drawn per region, in the regions' order, so drawn[r] styles regions[r].
std::vector<Drawn> draw_styles(std::span<const MapRegion> regions) {
    std::vector<Drawn> drawn;
    std::vector<std::pair<std::string, char>> taken;
    for (const MapRegion& region : regions) {
        const KindStyle& style = style_of(region.kind);
        if (region.kind != RegionKind::module) {
            drawn.push_back({style.letter, style.terminal, style.fill});
            continue;
        }
        const char letter = module_letter(region.name, taken);
        if (std::none_of(taken.begin(), taken.end(), [&](const auto& t) { return t.first == region.name; }))
            taken.emplace_back(region.name, letter);
        // The shade is the position of the module's name among the distinct names so far, modulo
        // 4. The fifth distinct name therefore shares the first one's shade, and a repeated name
        // keeps its own.
        const size_t shade =
            size_t(std::find_if(taken.begin(), taken.end(), [&](const auto& t) { return t.first == region.name; }) -
                   taken.begin()) %
            std::size(MODULE_TERMINAL);
        drawn.push_back({letter, MODULE_TERMINAL[shade], MODULE_FILL[shade]});
    }
    return drawn;
}

// For each cell, the region it shows: the one covering most of its bytes,
// free space only where nothing else lies, so small regions stay visible.
std::vector<size_t> cell_regions(std::span<const MapRegion> regions, uint32_t size) {
    // Rounds up so that a partial last kilobyte gets a cell: 0x20001 bytes give 129 cells.
    const size_t cells = (size_t(size) + CELL_BYTES - 1) / CELL_BYTES;
    // regions.size() marks a cell that no region covers.
    std::vector<size_t> shown(cells, regions.size());
    std::vector<uint32_t> best(cells, 0);
    std::vector<bool> best_free(cells, true);
    for (size_t r = 0; r < regions.size(); ++r) {
        const MapRegion& region = regions[r];
        if (region.length == 0) continue;
        const bool free = region.kind == RegionKind::free;
        // Summed in 64 bits so that an offset near 4 GB plus its length cannot wrap; cells past
        // the image's size are never visited.
        const uint64_t end = uint64_t(region.offset) + region.length;
        for (uint64_t cell = region.offset / CELL_BYTES; cell < cells && cell * CELL_BYTES < end; ++cell) {
            const uint64_t from = std::max<uint64_t>(cell * CELL_BYTES, region.offset);
            const uint64_t to = std::min<uint64_t>((cell + 1) * CELL_BYTES, end);
            const uint32_t bytes = uint32_t(to - from);
            // A cell takes this region when it has none yet, when only free space held it and this
            // region is not free, or when both are alike in freeness and this one covers more
            // bytes. On a tie the earlier region stays. Example: 100 bytes of boot block beat 924
            // free bytes.
            const bool better = shown[cell] == regions.size() || (best_free[cell] && !free) ||
                (best_free[cell] == free && bytes > best[cell]);
            if (!better) continue;
            shown[cell] = r;
            best[cell] = bytes;
            best_free[cell] = free;
        }
    }
    return shown;
}

int hex_width(uint32_t size) {
    // At least five hex digits, with one more while 16^width is below the size, up to eight:
    // 0x100000 bytes keep 5 and 0x100001 take 6.
    int width = 5;
    while (width < 8 && (uint64_t(1) << (4 * width)) < size) ++width;
    return width;
}

std::string description(const MapRegion& region) {
    std::string text = region_kind_text(region.kind);
    if (region.kind == RegionKind::main_module || region.kind == RegionKind::module)
        text += " \"" + printable(region.name, "\"\\") + "\"";
    return text;
}

// Every line starts with two spaces, the letter and two more spaces. map_text's colour path
// replaces the first three characters, and map_svg drops the first two and the final newline, so
// both depend on this layout.
std::string legend_line(const MapRegion& region, char letter, int width) {
    char line[96];
    std::snprintf(line, sizeof line, "  %c  %0*Xh  length %0*Xh  ", letter, width, region.offset, width, region.length);
    return line + description(region) + "\n";
}

std::string ruler(int width) {
    // Starts width + 3 spaces in, the width of a row label such as '00000h  ', and each mark is
    // placed at its cell's column by resizing the line first.
    std::string line(size_t(width) + 3, ' ');
    for (uint32_t cell = 0; cell < ROW_CELLS; cell += RULER_STEP) {
        const std::string mark = "+" + std::to_string(cell * CELL_BYTES / 1024) + "K";
        line.resize(size_t(width) + 3 + cell, ' ');
        line += mark;
    }
    return line + "\n";
}

}  // namespace

bool colour_wanted() {
    const char* no_colour = std::getenv("NO_COLOR");
    // Colour is used only when standard output is a terminal and NO_COLOR is unset or empty.
    return isatty(STDOUT_FILENO) && !(no_colour && *no_colour);
}

std::string map_text(std::span<const MapRegion> regions, uint32_t size, bool colour) {
    const std::vector<Drawn> drawn = draw_styles(regions);
    const std::vector<size_t> cells = cell_regions(regions, size);
    const int width = hex_width(size);
    std::string text = ruler(width);
    for (size_t row = 0; row * ROW_CELLS < cells.size(); ++row) {
        char label[16];
        std::snprintf(label, sizeof label, "%0*Xh  ", width, unsigned(row * ROW_BYTES));
        text += label;
        std::string current;
        for (size_t cell = row * ROW_CELLS; cell < cells.size() && cell < (row + 1) * ROW_CELLS; ++cell) {
            // Every byte lies in some region; only an empty image has none.
            if (cells[cell] >= regions.size()) continue;
            const Drawn& d = drawn[cells[cell]];
            // `current` holds the last SGR written on this row, so an escape is written only where
            // the style changes; each row starts it afresh and ends with a reset.
            if (colour && d.terminal != current) {
                text += "\x1b[0;" + d.terminal + "m";
                current = d.terminal;
            }
            text += d.letter;
        }
        if (colour) text += "\x1b[0m";
        text += "\n";
    }
    text += "\nlegend (offsets and lengths in hex):\n";
    for (size_t r = 0; r < regions.size(); ++r) {
        if (!colour) {
            text += legend_line(regions[r], drawn[r].letter, width);
            continue;
        }
        std::string line = legend_line(regions[r], drawn[r].letter, width);
        // The coloured letter takes the place of the first three characters of the plain line.
        text += "  \x1b[0;" + drawn[r].terminal + "m" + drawn[r].letter + "\x1b[0m" + line.substr(3);
    }
    return text;
}

std::string svg_escaped(std::string_view text) {
    std::string escaped;
    // The four XML special characters become entities; every other byte goes through printable on
    // its own.
    for (unsigned char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += printable(std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
    }
    return escaped;
}

// The kind's fill from KIND_STYLES, not a module's alternating shade.
std::string_view region_fill(RegionKind kind) { return style_of(kind).fill; }

std::string map_svg(std::span<const MapRegion> regions, uint32_t size, std::string_view title) {
    const std::vector<Drawn> drawn = draw_styles(regions);
    const std::vector<size_t> cells = cell_regions(regions, size);
    const int width = hex_width(size);
    const size_t rows = (cells.size() + ROW_CELLS - 1) / ROW_CELLS;
    // The title takes the first line; the map begins two lines below the margin, and the legend
    // begins two lines after the last row.
    const int map_top = SVG_MARGIN + 2 * SVG_LINE;
    const int legend_top = map_top + int(rows) * SVG_CELL_HEIGHT + 2 * SVG_LINE;
    const int svg_width = 2 * SVG_MARGIN + SVG_LABEL_WIDTH + int(ROW_CELLS) * SVG_CELL_WIDTH;
    const int svg_height = legend_top + int(regions.size()) * SVG_LINE + SVG_MARGIN;
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                  "font-family=\"monospace\" font-size=\"12\">\n",
                  svg_width, svg_height, svg_width, svg_height);
    std::string svg = buffer;
    svg += "<title>" + svg_escaped(title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::snprintf(buffer, sizeof buffer, "<text x=\"%d\" y=\"%d\" font-weight=\"bold\">", SVG_MARGIN, SVG_MARGIN + 12);
    svg += buffer + svg_escaped(title) + "</text>\n";
    for (size_t row = 0; row < rows; ++row) {
        const int y = map_top + int(row) * SVG_CELL_HEIGHT;
        std::snprintf(buffer, sizeof buffer, "<text x=\"%d\" y=\"%d\">%0*Xh</text>\n", SVG_MARGIN,
                      y + SVG_CELL_HEIGHT - 4, width, unsigned(row * ROW_BYTES));
        svg += buffer;
        const size_t last = std::min(cells.size(), (row + 1) * ROW_CELLS);
        // Cells that show the same region are merged into one rectangle; runs that no region
        // covers are left blank.
        for (size_t cell = row * ROW_CELLS; cell < last;) {
            size_t end = cell;
            while (end < last && cells[end] == cells[cell]) ++end;
            if (cells[cell] < regions.size()) {
                const MapRegion& region = regions[cells[cell]];
                std::snprintf(buffer, sizeof buffer,
                              "<rect class=\"region\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" "
                              "stroke=\"white\" stroke-width=\"0.5\" data-offset=\"%0*Xh\">",
                              SVG_MARGIN + SVG_LABEL_WIDTH + int(cell - row * ROW_CELLS) * SVG_CELL_WIDTH, y,
                              int(end - cell) * SVG_CELL_WIDTH, SVG_CELL_HEIGHT, drawn[cells[cell]].fill.c_str(), width,
                              region.offset);
                svg += buffer;
                svg += "<title>" + svg_escaped(description(region)) + "</title></rect>\n";
            }
            cell = end;
        }
    }
    std::snprintf(buffer, sizeof buffer,
                  "<text x=\"%d\" y=\"%d\" font-weight=\"bold\">legend (offsets and lengths in hex)</text>\n",
                  SVG_MARGIN, legend_top - 6);
    svg += buffer;
    for (size_t r = 0; r < regions.size(); ++r) {
        const int y = legend_top + int(r) * SVG_LINE;
        std::snprintf(buffer, sizeof buffer,
                      "<rect class=\"swatch\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n", SVG_MARGIN,
                      y, SVG_CELL_WIDTH * 2, SVG_CELL_HEIGHT - 2, drawn[r].fill.c_str());
        svg += buffer;
        std::string line = legend_line(regions[r], drawn[r].letter, width);
        // Drops the two leading spaces and the newline, since the swatch stands in front of the
        // text.
        line = line.substr(2, line.size() - 3);
        std::snprintf(buffer, sizeof buffer, "<text class=\"legend\" x=\"%d\" y=\"%d\">",
                      SVG_MARGIN + 3 * SVG_CELL_WIDTH, y + SVG_CELL_HEIGHT - 5);
        svg += buffer + svg_escaped(line) + "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace romkit
