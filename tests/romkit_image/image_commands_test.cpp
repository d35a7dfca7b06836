// romkit list and extract on images, and what romkit info says first: is
// the file an image at all. Its DMI items and BIOS line read as vboard show
// gives them for a board that booted the same image.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// Sample images live in the build tree under samples/NAME.rom, so the samples must be built first.
fs::path sample(const std::string& name) { return harness::build_path("samples/" + name + ".rom"); }

// Splits text at '\n'. A final newline does not add an empty last line, because getline stops at
// the end of the stream.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "module 2E19Fh: ... name "extend.bin" ..." lines of info: offset and name.
std::vector<std::pair<std::string, std::string>> info_modules(const std::string& info) {
    // For example, the line module 2E19Fh: ... name "extend.bin" gives ("2E19Fh", "extend.bin").
    // The offset is the text between "module " and the first ':', and the name is the text after `
    // name "` up to the next quote.
    std::vector<std::pair<std::string, std::string>> modules;
    for (const std::string& line : lines_of(info)) {
        if (!line.starts_with("module ")) continue;
        const size_t name = line.find(" name \"") + 7;
        modules.emplace_back(line.substr(7, line.find(':') - 7), line.substr(name, line.find('"', name) - name));
    }
    return modules;
}

// For each of the two images, list must show the same offsets and names, in the same order, as the
// module lines of info. Each module extracted by offset into a file must then equal the bytes
// extracted by name to stdout.
TEST(ImageCommands, ListShowsTheModulesInfoShowsAndExtractTakesTheirNames) {
    harness::TempDir dir;
    for (const char* name : {"board512", "board1m"}) {
        SCOPED_TRACE(name);
        const auto info = harness::run({"romkit", "info", sample(name).string()});
        const auto list = harness::run({"romkit", "list", sample(name).string()});
        ASSERT_EQ(list.exit_code, 0) << list.err;
        const auto modules = info_modules(info.out);
        ASSERT_GE(modules.size(), 4u) << info.out;
        std::vector<std::pair<std::string, std::string>> listed;
        for (const std::string& line : lines_of(list.out)) {
            // List rows are kept only when they start with a 6-character offset whose sixth
            // character is 'h', such as 2E19Fh. The row's last space-separated word is taken as
            // the name, and the "offset" heading is skipped.
            if (line.size() < 6 || line[5] != 'h' || line.starts_with("offset")) continue;
            listed.emplace_back(line.substr(0, 6), line.substr(line.rfind(' ') + 1));
        }
        EXPECT_EQ(listed, modules) << list.out;
        // The list output must end with a count line, "N modules", that agrees with info.
        EXPECT_TRUE(list.out.ends_with(std::to_string(modules.size()) + " modules\n")) << list.out;

        for (const auto& [offset, module] : modules) {
            const auto by_offset =
                harness::run({"romkit", "extract", sample(name).string(), offset, "-o", (dir / "a").string()});
            // With "-o -", extract writes the module to stdout, so it can be compared with the
            // file written by offset.
            const auto by_name = harness::run({"romkit", "extract", sample(name).string(), module, "-o", "-"});
            ASSERT_EQ(by_offset.exit_code, 0) << by_offset.err;
            ASSERT_EQ(by_name.exit_code, 0) << module << by_name.err;
            const std::vector<uint8_t> file = harness::read_bytes(dir / "a");
            EXPECT_EQ(std::string(file.begin(), file.end()), by_name.out) << module;
        }
    }
    // An unknown name gives exit 2, an error message, and nothing on stdout.
    const auto unknown = harness::run({"romkit", "extract", sample("board512").string(), "nothing.bin", "-o", "-"});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_TRUE(unknown.err.starts_with("romkit extract: no module named nothing.bin")) << unknown.err;
    EXPECT_EQ(unknown.out, "");
}

// Both commands are given an image instead of an archive, and each must refuse it with exit 1. The
// "x" command gets a target directory, which must never be created.
TEST(ImageCommands, TestAndXRefuseAnImage) {
    harness::TempDir dir;
    for (const char* command : {"test", "x"}) {
        std::vector<std::string> argv = {"romkit", command, sample("board256").string()};
        if (std::string(command) == "x") argv.insert(argv.end(), {"-C", (dir / "out").string()});
        const auto r = harness::run(argv);
        EXPECT_EQ(r.exit_code, 1) << command;
        EXPECT_NE(r.err.find("is a BIOS image, not an LZH archive"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// The first line of info tells whether the input is an image. There are five inputs: two real
// images; 256 KB of noise from a fixed seed, so runs repeat; board256 cut by one byte to 262143;
// and a short text file.
TEST(InfoFormat, FirstLineTellsWhetherTheFileIsAnImage) {
    harness::TempDir dir;
    std::mt19937 gen(11);
    std::vector<uint8_t> noise(0x40000);
    for (auto& b : noise) b = uint8_t(gen());
    harness::write_bytes(dir / "noise.bin", noise);
    const std::vector<uint8_t> rom = harness::read_bytes(sample("board256"));
    harness::write_bytes(dir / "short.rom", std::vector<uint8_t>(rom.begin(), rom.end() - 1));
    harness::write_text(dir / "text.txt", "not an image\n");
    struct Case {
        fs::path file;
        int code;
        std::string first;
    };
    const Case cases[] = {
        {sample("board256"), 0, "format: BIOS image, 256 KB, 2 modules"},
        {sample("board1m"), 0, "format: BIOS image, 1 MB, 5 modules"},
        {dir / "noise.bin", 1, "format: not a BIOS image of this format (no LZH module in it)"},
        {dir / "short.rom", 1, "format: not a BIOS image of this format (262143 bytes, not a chip's size"},
        {dir / "text.txt", 1, "format: not a BIOS image of this format (13 bytes"},
    };
    for (const Case& c : cases) {
        const auto r = harness::run({"romkit", "info", c.file.string()});
        EXPECT_EQ(r.exit_code, c.code) << c.file;
        EXPECT_TRUE(r.out.starts_with(c.first)) << r.out;
        // Details are for images; a file that is not one gets its size and no guesses.
        if (c.code != 0) {
            // A file that is not an image gets exactly two lines of output.
            EXPECT_EQ(lines_of(r.out).size(), 2u) << r.out;
        }
    }
}

// vboard show's "dmi" and "bios" fields: "name  option  value" and "version V, date D".
TEST(InfoFormat, DmiItemsAndBiosLineReadAsVboardShowGivesThem) {
    // Boots a board from each sample and checks that romkit info's BIOS line and DMI items match
    // what vboard show reports for that board.
    for (const char* name : {"board256", "other256", "combined256"}) {
        SCOPED_TRACE(name);
        harness::TempDir dir;
        const std::string board = (dir / "board").string();
        ASSERT_EQ(harness::run({"vboard", "create", board, "--image", sample(name).string()}).exit_code, 0);
        ASSERT_EQ(harness::run({"vboard", "reset", board}).exit_code, 0);
        const auto show = harness::run({"vboard", "show", board});
        const auto info = harness::run({"romkit", "info", sample(name).string()});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        std::vector<std::string> shown;
        std::string bios;
        for (const std::string& line : lines_of(show.out)) {
            // vboard show puts its field labels in a 10-column margin; "bios" plus 6 spaces is 10
            // characters, for example. substr(10) therefore keeps just the value.
            if (line.starts_with("bios ")) bios = line.substr(10);
            // A dmi item is on the "dmi" line or on a following line whose label margin is blank.
            if ((line.starts_with("dmi ") || line.starts_with("   ")) && line.size() > 10)
                shown.push_back(line.substr(10));
        }
        // info's BIOS line must be "main bios: " followed by show's text, for example "version
        // 1.00, date 06/15/1999".
        EXPECT_NE(info.out.find("\nmain bios: " + bios + "\n"), std::string::npos) << bios << "\n" << info.out;
        size_t compared = 0;
        for (const std::string& line : lines_of(info.out)) {
            // The "dmi block" summary line is not an item.
            if (!line.starts_with("dmi ") || line.starts_with("dmi block")) continue;
            const std::string item = line.substr(line.find(": ") + 2);
            // Items of the block the board's table carries as they are.
            if (item.starts_with("type ")) continue;
            EXPECT_NE(std::find(shown.begin(), shown.end(), item), shown.end()) << item << "\n" << show.out;
            ++compared;
        }
        // At least three items must be compared, so that an empty match cannot pass.
        EXPECT_GE(compared, 3u) << info.out;
    }
}

}  // namespace
