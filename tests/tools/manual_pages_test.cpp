// The manual pages render without a warning, and installing puts the tools
// and the pages where a prefix says.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/harness.h"

namespace {

// The tools whose pages are rendered and installed. CoverEveryCommandOfTheirTool keeps its own
// shorter list.
const char* const PAGES[] = {"pyreload", "vboard", "romkit"};

// Pages come from the source tree as man/<name>.1. The install test compares each installed copy
// with this same file.
std::string page(const std::string& name) { return harness::source_path("man/" + name + ".1").string(); }

TEST(ManualPages, RenderWithoutWarnings) {
    for (const char* name : PAGES) {
        // -ww turns on all groff warnings and -z discards the output. Only the exit code and
        // standard error are judged, so any warning text fails the check.
        const auto checked = harness::run({"/usr/bin/groff", "-ww", "-z", "-man", "-Tutf8", page(name)});
        EXPECT_EQ(checked.exit_code, 0) << name;
        EXPECT_EQ(checked.err, "") << name;
        // MANWIDTH fixes the width at 80 so the result does not depend on a terminal. -l reads the
        // given file and -P cat keeps a pager from waiting.
        const auto shown = harness::run({"/usr/bin/man", "-l", "-P", "cat", page(name)}, {{"MANWIDTH", "80"}});
        EXPECT_EQ(shown.exit_code, 0) << name;
        EXPECT_EQ(shown.err, "") << name;
        EXPECT_NE(shown.out.find("NAME\n"), std::string::npos) << name;
        EXPECT_NE(shown.out.find("EXIT STATUS\n"), std::string::npos) << name;
    }
}

// Each page's synopsis names every command the usage of its tool lists.
TEST(ManualPages, CoverEveryCommandOfTheirTool) {
    for (const std::string tool : {"vboard", "romkit"}) {
        const std::string text = harness::read_text(page(tool));
        std::istringstream help(harness::run({tool, "--help"}).out);
        int commands = 0;
        for (std::string line; std::getline(help, line);) {
            // A usage block starts with "usage: tool " and continues with lines of seven spaces
            // and the tool name, aligned under it. Both shapes are read.
            for (const std::string& lead : {"usage: " + tool + " ", "       " + tool + " "}) {
                // A word that starts with a dash is an option, not a command, so that line is
                // skipped.
                if (!line.starts_with(lead) || line[lead.size()] == '-') continue;
                // The command is the word after the lead, up to the next space. For "usage: vboard
                // create DIR" it is "create". With no later space, find gives npos and substr
                // takes the rest of the line.
                const std::string command = line.substr(lead.size(), line.find(' ', lead.size()) - lead.size());
                // The page must have the command as a bold synopsis line, ".B tool command", at
                // the start of a line.
                EXPECT_NE(text.find("\n.B " + tool + " " + command), std::string::npos) << tool << " " << command;
                ++commands;
            }
        }
        // Requiring at least five commands makes a usage format that matches nothing fail here
        // instead of passing with no checks.
        EXPECT_GE(commands, 5) << tool;
    }
}

TEST(Install, PutsTheToolsAndPagesUnderPrefixAndDestdir) {
    harness::TempDir temp;
    // DESTDIR is put in front of the prefix, so everything lands under temp/opt/pr and /opt/pr
    // itself is not written.
    const auto installed =
        harness::run({PR_CMAKE_COMMAND, "--install", harness::build_path("").string(), "--prefix", "/opt/pr"},
                     {{"DESTDIR", temp.path().string()}});
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
    for (const char* name : PAGES) {
        const auto tool = temp / ("opt/pr/bin/" + std::string(name));
        EXPECT_TRUE(std::filesystem::exists(tool)) << tool;
        // The installed tool must be byte for byte the built one.
        EXPECT_EQ(harness::read_bytes(tool), harness::read_bytes(harness::build_path(name)));
        const auto manual = temp / ("opt/pr/share/man/man1/" + std::string(name) + ".1");
        EXPECT_EQ(harness::read_text(manual), harness::read_text(page(name)));
    }
    // Running the installed romkit shows it works from its install location, outside the build
    // tree.
    EXPECT_EQ(harness::run({(temp / "opt/pr/bin/romkit").string(), "--version"}).exit_code, 0);
}

}  // namespace
