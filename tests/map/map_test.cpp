// romkit map and vboard map against romkit info: every region the map names
// lies where info says, the legend tiles the image, and the picture shows
// each region's letter; colour only on a terminal without NO_COLOR; the SVG
// is well-formed XML carrying the same legend.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// The ROM is a file under samples/ in the build tree; the part is what
// ABoardHoldingTheImageDrawsTheSameMap passes as --chip when it makes a board to hold that image.
struct Sample {
    const char* rom;
    const char* part;  // one of the image's size, for the board that holds it
};

// Lets gtest print a parameter as its ROM file name in test names and failure messages, instead of
// as raw bytes.
void PrintTo(const Sample& sample, std::ostream* os) { *os << sample.rom; }

// Each row runs both SampleMap tests; the instance names come from the rom field, so each rom must
// stay distinct once its non-alphanumeric characters become underscores.
constexpr Sample SAMPLES[] = {
    {"board128.rom", "BF:07"},
    {"board256.rom", "SST SST39SF020"},
    {"board256-new.rom", "SST SST39SF020"},
    {"other256.rom", "SST SST39SF020"},
    {"combined256.rom", "SST SST39SF020"},
    {"board512.rom", "Intel 82802AB"},
    {"board512-new.rom", "Intel 82802AB"},
    {"board1m.rom", "Intel 82802AC"},
};

// One legend line of the map: the region's letter, its start and length in image bytes (read as
// hex), and the text after them, which the tests compare with names built from romkit info.
struct LegendEntry {
    char letter;
    uint32_t offset;
    uint32_t length;
    std::string what;
};

// Splits on '\n' with getline, so a final newline adds no empty last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<LegendEntry> legend_of(const std::string& map) {
    std::vector<LegendEntry> legend;
    for (const std::string& line : lines_of(map)) {
        char letter = 0;
        unsigned offset = 0, length = 0;
        int what = 0;
        // %n is not counted in sscanf's return, so a return of 3 with what > 0 means the whole
        // pattern, trailing spaces included, matched, and what is where the description starts;
        // picture rows stop short of the word length and are skipped.
        if (std::sscanf(line.c_str(), "  %c  %Xh  length %Xh  %n", &letter, &offset, &length, &what) == 3 && what > 0)
            legend.push_back({letter, offset, length, line.substr(size_t(what))});
    }
    return legend;
}

// The picture's letters by 1 KB cell: the rows are "OFFSETh  CELLS".
std::string cells_of(const std::string& map) {
    std::string cells;
    for (const std::string& line : lines_of(map)) {
        unsigned offset = 0;
        int at = 0;
        // A legend line whose letter is a hex digit, such as "  B  3C000h ...", still returns 1
        // because %X reads the B, but a space follows instead of h, so %n never runs and at stays
        // 0; a space after the cells rejects any other line.
        if (std::sscanf(line.c_str(), "%Xh  %n", &offset, &at) == 1 && at > 0 &&
            line.find(' ', size_t(at)) == std::string::npos)
            cells += line.substr(size_t(at));
    }
    // Rows are joined in the order they appear, so an index into this string is the 1 KB cell
    // number.
    return cells;
}

// What romkit info says lies where, as offsets in the image.
struct InfoRegions {
    // Read in decimal from the "size:" line; the other offsets here are read as hex.
    uint32_t size = 0;
    // Keyed by image offset; the packed size is the decimal number after " packed ".
    std::map<uint32_t, std::pair<std::string, uint32_t>> modules;  // offset: name, packed
    uint32_t main_offset = 0;
    uint32_t decomp_offset = 0;
    std::map<std::string, std::pair<uint32_t, uint32_t>> areas;  // "DMI area": offset, length
};

void read_module(const std::string& line, InfoRegions& r) {
    unsigned offset = 0;
    // Lines that start with "module " but lack a hex offset are ignored; the ASSERTs below return
    // only from this helper, so read_info keeps reading after recording a failure.
    if (std::sscanf(line.c_str(), "module %Xh: ", &offset) != 1) return;
    const size_t packed = line.find(" packed ");
    const size_t name = line.find(" name \"");
    ASSERT_NE(packed, std::string::npos) << line;
    ASSERT_NE(name, std::string::npos) << line;
    // The offsets skip the 7 characters of ` name "` and the 8 of ` packed `; stoul takes the
    // decimal digits and stops at the first non-digit.
    r.modules[offset] = {line.substr(name + 7, line.find('"', name + 7) - name - 7),
                         uint32_t(std::stoul(line.substr(packed + 8)))};
}

// "area map: dmi FFFFB000h length 1000h, escd ..., boot block FFFFC000h length 4000h"
void read_areas(const std::string& line, InfoRegions& r) {
    // Each key ends in a space so it is found with its separator; the second member is the exact
    // legend text the map uses for that area.
    const std::pair<const char*, const char*> names[] = {
        {"dmi ", "DMI area"}, {"escd ", "ESCD area"}, {"combined ", "combined area"}, {"boot block ", "boot block"}};
    for (const auto& [key, what] : names) {
        const size_t at = line.find(key);
        unsigned start = 0, length = 0;
        // %8X reads at most eight hex digits, the width of a 32-bit address.
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at + std::strlen(key), "%8Xh length %Xh", &start, &length) == 2)
            r.areas[what] = {start + r.size, length};
    }
}

InfoRegions read_info(const std::string& info) {
    InfoRegions r;
    for (const std::string& line : lines_of(info)) {
        unsigned value = 0;
        // Every pattern is tried on every line; a later match of the same pattern overwrites the
        // earlier value.
        if (std::sscanf(line.c_str(), "size: %u ", &value) == 1) r.size = value;
        if (std::sscanf(line.c_str(), "main module: %Xh", &value) == 1) r.main_offset = value;
        if (std::sscanf(line.c_str(), "decompression block: %Xh", &value) == 1) r.decomp_offset = value;
        if (line.starts_with("module ")) read_module(line, r);
        if (line.starts_with("area map: ")) read_areas(line, r);
    }
    return r;
}

// Both the offset and the description must match, so a region in the right place under another
// name counts as not found; the pointer stays valid while legend is unchanged.
const LegendEntry* find_entry(const std::vector<LegendEntry>& legend, uint32_t offset, const std::string& what) {
    for (const LegendEntry& e : legend)
        if (e.offset == offset && e.what == what) return &e;
    return nullptr;
}

class SampleMap : public testing::TestWithParam<Sample> {
protected:
    harness::TempDir dir;
    // dir is a fresh temporary directory for each test; the ROM path is resolved in the build
    // tree.
    fs::path rom() const { return harness::build_path(std::string("samples/") + GetParam().rom); }
};

TEST_P(SampleMap, RegionsLieWhereInfoSaysAndTileTheImage) {
    const auto info = harness::run({"romkit", "info", rom().string()});
    const auto map = harness::run({"romkit", "map", rom().string()});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    ASSERT_EQ(map.exit_code, 0) << map.err;
    const InfoRegions expected = read_info(info.out);
    const std::vector<LegendEntry> legend = legend_of(map.out);
    ASSERT_FALSE(legend.empty()) << map.out;
    ASSERT_EQ(expected.size, harness::read_bytes(rom()).size());

    // The legend must tile the image: the first entry starts at 0, each next one where the
    // previous ended, and the last ends at the image size, e.g. a boot block at 3C000h of length
    // 4000h closing a 256 KB image at 40000h.
    uint32_t end = 0;
    for (const LegendEntry& e : legend) {
        EXPECT_EQ(e.offset, end) << e.what;
        end = e.offset + e.length;
    }
    EXPECT_EQ(end, expected.size);

    size_t named = 0;
    for (const auto& [offset, module] : expected.modules) {
        // The main module has its own legend name, picked by comparing its offset with the main
        // module offset info reports.
        const std::string kind = offset == expected.main_offset ? "main BIOS module" : "module";
        const LegendEntry* e = find_entry(legend, offset, kind + " \"" + module.first + "\"");
        ASSERT_NE(e, nullptr) << module.first << " at " << offset << "\n" << map.out;
        // Strictly greater: the region drawn for a module must be longer than the packed size info
        // gives.
        EXPECT_GT(e->length, module.second);
        ++named;
    }
    const LegendEntry* decomp = find_entry(legend, expected.decomp_offset, "decompression block");
    ASSERT_NE(decomp, nullptr) << map.out;
    EXPECT_EQ(decomp->length, 0x1000u);
    ++named;
    // Every sample must report a boot block, so the loop below cannot pass by finding no areas at
    // all.
    ASSERT_TRUE(expected.areas.contains("boot block")) << info.out;
    for (const auto& [what, area] : expected.areas) {
        const LegendEntry* e = find_entry(legend, area.first, what);
        ASSERT_NE(e, nullptr) << what << "\n" << map.out;
        EXPECT_EQ(e->length, area.second) << what;
        ++named;
    }
    // Nothing else is named, and in these images every other byte is free.
    EXPECT_EQ(size_t(std::count_if(legend.begin(), legend.end(), [](const LegendEntry& e) { return e.letter != '.'; })),
              named)
        << map.out;

    // Each cell wholly inside a region shows its letter.
    const std::string cells = cells_of(map.out);
    // One cell per KB, so a 256 KB image has 256 cells.
    ASSERT_EQ(cells.size(), expected.size / 1024);
    for (const LegendEntry& e : legend) {
        // The first cell is the offset rounded up to a whole KB, and the loop stops before a cell
        // runs past the region's end, so edge cells shared with a neighbour are not checked. For
        // offset 1200h length 1000h (bytes 4608 to 8704) cells 5, 6 and 7 are checked, 4 and 8 are
        // not.
        for (uint32_t cell = (e.offset + 1023) / 1024; (cell + 1) * 1024 <= e.offset + e.length; ++cell)
            ASSERT_EQ(cells[cell], e.letter) << e.what << ", cell " << cell;
    }
}

TEST_P(SampleMap, ABoardHoldingTheImageDrawsTheSameMap) {
    const fs::path board = dir / "board";
    const auto created =
        harness::run({"vboard", "create", board.string(), "--chip", GetParam().part, "--image", rom().string()});
    ASSERT_EQ(created.exit_code, 0) << created.err;
    const auto romkit_map = harness::run({"romkit", "map", rom().string()});
    const auto board_map = harness::run({"vboard", "map", board.string()});
    ASSERT_EQ(board_map.exit_code, 0) << board_map.err;
    // The board's title names the directory and the part; what follows the colon is not checked.
    EXPECT_TRUE(board_map.out.starts_with("board " + board.string() + ", " + GetParam().part + ": ")) << board_map.out;
    // Past the title line the two are the same picture and legend.
    EXPECT_EQ(board_map.out.substr(board_map.out.find('\n')), romkit_map.out.substr(romkit_map.out.find('\n')));
    // Without DIR, PYRELOAD_BOARD names the board.
    const auto by_variable = harness::run({"vboard", "map"}, {{"PYRELOAD_BOARD", board.string()}});
    // The whole output, title included, must match, since the variable holds the same path string
    // as the argument.
    EXPECT_EQ(by_variable.out, board_map.out);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleMap, testing::ValuesIn(SAMPLES), [](const auto& info) {
    std::string name = info.param.rom;
    // Test names allow only letters, digits and underscores, so "board256-new.rom" becomes
    // "board256_new_rom".
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

// Runs a program with its standard output on a terminal; returns what it wrote.
std::string run_on_terminal(const std::vector<std::string>& argv, bool no_colour) {
    int master = -1;
    // forkpty gives the child a new pseudo-terminal as its standard input, output and error, and
    // the parent the master side to read from.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // NO_COLOR is set or removed in the child only, so the test process's own environment is
        // untouched.
        if (no_colour) setenv("NO_COLOR", "1", 1);
        else unsetenv("NO_COLOR");
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does no PATH lookup, so argv[0] must be a full path, which is why callers pass
        // build_path results; _exit(127) ends a child whose exec failed.
        execv(args[0], args.data());
        _exit(127);
    }
    std::string out;
    char buffer[4096];
    // Reads until read returns 0 or fails, as it does once the child's side of the terminal is
    // closed, so all output is collected before the child is reaped.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

TEST(MapColour, OnlyOnATerminalWithoutNoColor) {
    const std::string romkit = harness::build_path("romkit").string();
    const std::string rom = harness::build_path("samples/board256.rom").string();
    const std::string coloured = run_on_terminal({romkit, "map", rom}, false);
    // The coloured run must put an escape sequence directly before a run of B cells.
    EXPECT_NE(coloured.find("\x1b[0;97;41mBBBB"), std::string::npos) << coloured;
    const std::string plain = run_on_terminal({romkit, "map", rom}, true);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
    // Without colour the same cells must still appear as plain letters, at least sixteen in a row.
    EXPECT_NE(plain.find("BBBBBBBBBBBBBBBB"), std::string::npos) << plain;
    const auto piped = harness::run({"romkit", "map", rom});
    // harness::run's standard output is not a terminal, so the map must come out without escapes
    // here too.
    EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
}

// Reads an SVG with Python's XML parser: the root, the map's regions and
// the legend's lines.
std::string svg_outline(const fs::path& svg) {
    // Prints the root's tag, then "regions N", then one line per legend text element in document
    // order; root and ns are names the script gets from read_svg_with_python.
    return harness::read_svg_with_python(
        svg,
        "print(root.tag)\n"
        "print('regions', sum(1 for r in root.iter(ns + 'rect') if r.get('class') == 'region'))\n"
        "for t in root.iter(ns + 'text'):\n"
        "    if t.get('class') == 'legend': print(t.text)\n");
}

TEST(MapSvg, IsXmlWithTheRegionsAndTheLegendOfTheTerminalMap) {
    harness::TempDir dir;
    const fs::path svg = dir / "map.svg";
    const std::string rom = harness::build_path("samples/board1m.rom").string();
    const auto map = harness::run({"romkit", "map", rom, "--svg", svg.string()});
    ASSERT_EQ(map.exit_code, 0) << map.err;
    const std::vector<std::string> outline = lines_of(svg_outline(svg));
    ASSERT_GE(outline.size(), 2u);
    // The parser writes a namespaced tag as {namespace}name, so this checks for an svg root in the
    // SVG namespace.
    EXPECT_EQ(outline[0], "{http://www.w3.org/2000/svg}svg");
    const std::vector<LegendEntry> legend = legend_of(map.out);
    // Every row of 64 cells is at least one rect; the picture has 16 rows.
    EXPECT_GE(std::stoul(outline[1].substr(8)), 16u);
    std::vector<std::string> expected;
    for (const std::string& line : lines_of(map.out))
        if (line.starts_with("  ") && line.find(" length ") != std::string::npos) expected.push_back(line.substr(2));
    EXPECT_EQ(std::vector<std::string>(outline.begin() + 2, outline.end()), expected);
    // Cross-checks that the filter above picked exactly the entries legend_of parsed.
    EXPECT_EQ(expected.size(), legend.size());

    // "-" puts the SVG alone on standard output.
    const auto piped = harness::run({"romkit", "map", rom, "--svg", "-"});
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    // The SVG written to standard output must be byte for byte the file written earlier.
    EXPECT_EQ(piped.out, harness::read_text(svg));
    const fs::path board = dir / "board";
    ASSERT_EQ(harness::run({"vboard", "create", board.string(), "--chip", "Intel 82802AC", "--image", rom}).exit_code,
              0);
    const auto from_board = harness::run({"vboard", "map", board.string(), "--svg", "-"});
    EXPECT_TRUE(from_board.out.starts_with("<svg ")) << from_board.out;
    EXPECT_EQ(from_board.out.find("one row per 64 KB"), std::string::npos);
}

struct Refusal {
    std::vector<std::string> argv;
    int exit_code;
    const char* says;
};

TEST(MapRefusals, SayWhatIsWrong) {
    harness::TempDir dir;
    const std::string rom = harness::build_path("samples/board256.rom").string();
    // Usage mistakes exit 2, failures on files or boards exit 1, and every case must leave
    // standard output empty; the "no" directory does not exist, so the SVG cannot be written, and
    // the temporary directory exists but is not a board.
    const Refusal cases[] = {
        {{"romkit", "map"}, 2, "romkit map: expected ROM [--svg FILE]"},
        {{"romkit", "map", rom, "extra"}, 2, "romkit map: expected ROM [--svg FILE]"},
        {{"romkit", "map", (dir / "missing.rom").string()}, 1, "romkit map: cannot open"},
        {{"romkit", "map", rom, "--svg", (dir / "no" / "map.svg").string()}, 1, "cannot write"},
        {{"vboard", "map", dir.path().string()}, 1, "is not a board"},
        {{"vboard", "map", "a", "b"}, 2, "one board directory only"},
        {{"vboard", "map", "--svg"}, 2, "--svg needs a file"},
    };
    for (const Refusal& c : cases) {
        const auto result = harness::run(c.argv);
        // The last argument identifies the failing case.
        EXPECT_EQ(result.exit_code, c.exit_code) << c.argv.back();
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

}  // namespace
