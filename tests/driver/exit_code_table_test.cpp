// README's table of exit codes against the program's one list of them.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "driver/exit_codes.h"
#include "support/harness.h"

namespace {

// The codes README's "Exit codes" table lists, up to the next heading.
std::set<int> readme_exit_codes() {
    std::istringstream readme(harness::read_text(harness::source_path("README.md")));
    std::set<int> codes;
    bool in_section = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("## ")) in_section = line == "## Exit codes";
        if (in_section && line.starts_with("| ") && line.size() > 2 && std::isdigit(uint8_t(line[2])))
            codes.insert(std::stoi(line.substr(2)));
    }
    return codes;
}

TEST(ExitCodes, ReadmeListsEveryCodeTheProgramEndsWith) {
    std::set<int> program;
    // The process ends with the low byte of what the run returns.
    for (uint16_t code : PROGRAM_EXIT_CODES) program.insert(code & 0xFF);
    EXPECT_EQ(readme_exit_codes(), program);
}

}  // namespace
