// What people try first with any command-line tool: --help, --version, a
// command's own help, and a wrong argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// One executable under test and the commands whose own --help is checked; an empty list checks
// only the top-level options.
struct Tool {
    std::string name;
    std::vector<std::string> commands;
};

// The names carry no slash, so run finds each tool in the build tree.
const Tool TOOLS[] = {
    {"pyreload", {}},
    {"vboard", {"create", "show", "set", "unset", "parts", "read", "program", "reset", "screen", "smbios"}},
    {"romkit", {"build", "info", "map", "pack", "unpack", "list", "test", "x", "extract"}},
};

class Tools : public ::testing::Test {
protected:
    harness::TempDir temp;

    // Each test gets a fresh board directory inside its TempDir, removed with it when the test
    // ends.
    void SetUp() override { ASSERT_EQ(harness::run({"vboard", "create", (temp / "board").string()}).exit_code, 0); }

    // pyreload runs on a board even for its help; give it one of its own.
    harness::RunResult run(const std::vector<std::string>& argv) {
        // The board path goes to every tool through the environment, added on top of what the test
        // process inherits.
        return harness::run(argv, {{"PYRELOAD_BOARD", (temp / "board").string()}});
    }
};

TEST_F(Tools, HelpGoesToStandardOutputAndEndsWell) {
    for (const Tool& tool : TOOLS) {
        for (const char* option : {"--help", "-h"}) {
            const auto help = run({tool.name, option});
            EXPECT_EQ(help.exit_code, 0) << tool.name << " " << option;
            // The tool without commands must open its help with a fixed banner line, and the
            // others with "usage: ".
            EXPECT_TRUE(help.out.starts_with(tool.name == "pyreload" ? "Velmora ACPI BIOS PYRELOAD 1.23\n" : "usage: "))
                << tool.name << " " << option << ":\n"
                << help.out;
            EXPECT_EQ(help.err, "") << tool.name << " " << option;
        }
        for (const std::string& command : tool.commands) {
            // A command's help must begin with the tool and command, such as "usage: vboard show",
            // exit 0, and leave standard error empty.
            const auto help = run({tool.name, command, "--help"});
            EXPECT_EQ(help.exit_code, 0) << tool.name << " " << command;
            EXPECT_TRUE(help.out.starts_with("usage: " + tool.name + " " + command)) << help.out;
            EXPECT_EQ(help.err, "") << tool.name << " " << command;
        }
    }
    // The help of pyreload is its usage text, as "/?" shows it.
    EXPECT_EQ(run({"pyreload", "--help"}).out, run({"pyreload", "/?"}).out);
}

TEST_F(Tools, VersionIsTheSameForAllThree) {
    std::string version;
    for (const Tool& tool : TOOLS) {
        const auto shown = run({tool.name, "--version"});
        EXPECT_EQ(shown.exit_code, 0) << tool.name;
        EXPECT_EQ(shown.err, "") << tool.name;
        ASSERT_TRUE(shown.out.starts_with(tool.name + " ") && shown.out.ends_with("\n")) << shown.out;
        // For "vboard 1.4.0\n" (13 bytes), the name has 6, so substr(7, 13 - 6 - 2 = 5) gives
        // "1.4.0", dropping the name, the space and the newline.
        const std::string number = shown.out.substr(tool.name.size() + 1, shown.out.size() - tool.name.size() - 2);
        // The number must hold exactly two dots and nothing but digits and dots.
        EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << number;
        EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
        // The first tool's number becomes the reference, and every later tool must match it.
        if (version.empty()) version = number;
        EXPECT_EQ(number, version) << tool.name;
    }
}

// A wrong argument: the usage code, and a first line on standard error that
// names the tool (and the command) and what is wrong.
TEST_F(Tools, AWrongArgumentEndsWithTheUsageCodeAndSaysWhy) {
    // A real sample ROM, so that in the cases that take one, the argument under test is what gets
    // refused.
    const std::string rom = harness::build_path("samples/board256.rom").string();
    // This file is never meant to be created; the check after the loop makes sure no refused
    // command wrote it.
    const std::string out = (temp / "out").string();
    struct Case {
        std::vector<std::string> argv;
        int code;
        std::string line;  // the first line of standard error, up to its end or to " ("
    } cases[] = {
        {{"pyreload", "--bogus"}, 76, "pyreload: unknown option --bogus"},
        {{"pyreload", "--helpme"}, 76, "pyreload: unknown option --helpme"},
        {{"vboard"}, 2, "vboard: which command?"},
        {{"vboard", "bake"}, 2, "vboard: unknown command bake"},
        {{"vboard", "--bogus"}, 2, "vboard: unknown option --bogus"},
        {{"vboard", "show", "-x"}, 2, "vboard show: unknown option -x"},
        {{"vboard", "show", "a", "b"}, 2, "vboard show: expected [DIR]"},
        {{"vboard", "parts", "x"}, 2, "vboard parts: takes no arguments"},
        {{"vboard", "create", "a", "b"}, 2, "vboard create: one board directory only"},
        {{"vboard", "create", "--chip"}, 2, "vboard create: --chip needs a value"},
        {{"vboard", "read", "a"}, 2, "vboard read: expected [DIR] -o FILE"},
        {{"vboard", "read", "-o"}, 2, "vboard read: -o needs a file name"},
        {{"vboard", "program"}, 2, "vboard program: expected [DIR] FILE"},
        {{"vboard", "reset", "a", "b"}, 2, "vboard reset: expected [DIR]"},
        {{"vboard", "screen", "--colour"}, 2, "vboard screen: unknown option --colour"},
        {{"vboard", "smbios", "a"}, 2, "vboard smbios: expected [DIR] -o FILE"},
        {{"vboard", "set"}, 2, "vboard set: expected [DIR] key=value..."},
        {{"vboard", "unset", "./a"}, 2, "vboard unset: expected [DIR] key..."},
        {{"romkit"}, 2, "romkit: which command?"},
        {{"romkit", "bake"}, 2, "romkit: unknown command bake"},
        {{"romkit", "--bogus"}, 2, "romkit: unknown option --bogus"},
        {{"romkit", "info"}, 2, "romkit info: expected ROM"},
        {{"romkit", "info", "-x"}, 2, "romkit info: expected ROM"},
        {{"romkit", "build", "x.ini"}, 2, "romkit build: expected DESC.ini -o ROM"},
        {{"romkit", "pack", rom, "-o", out, "--method", "lh9"}, 2, "romkit pack: --method is lh5 or lh0"},
        {{"romkit", "unpack", "--bogus"}, 2, "romkit unpack: unknown option --bogus"},
        {{"romkit", "list"}, 2, "romkit list: expected one ARCHIVE or ROM"},
        {{"romkit", "test", rom, "-C", "d"}, 2, "romkit test: unknown option -C"},
        {{"romkit", "x"}, 2, "romkit x: expected ARCHIVE [-C DIR] [-f] [MEMBER...]"},
        {{"romkit", "x", rom, "-C"}, 2, "romkit x: -C needs a value"},
        {{"romkit", "extract", rom, "zz", "-o", out}, 2, "romkit extract: no module named zz, nor is it an OFFSET"},
    };
    // Every case must give its exit code and its first stderr line, and these are reported with
    // the argv printed.
    for (const Case& c : cases) {
        const std::string shown = ::testing::PrintToString(c.argv);
        const auto result = run(c.argv);
        EXPECT_EQ(result.exit_code, c.code) << shown;
        // With no newline, find gives npos and substr keeps the whole text; an empty stderr gives
        // an empty line, which fails the comparison.
        const std::string first = result.err.substr(0, result.err.find('\n'));
        // Cutting at the first " (" drops any parenthesised explanation, so "vboard show: unknown
        // option -x (anything)" compares as "vboard show: unknown option -x".
        EXPECT_EQ(first.substr(0, first.find(" (")), c.line) << shown << ": " << result.err;
    }
    // Neither the pack case nor the extract case, both naming -o out, may leave that file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
