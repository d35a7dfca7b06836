#pragma once
// The words vboard and romkit take before a command, answered the same way
// by both: no command, --help, --version, a command's --help, an unknown word.
#include <optional>
#include <string>
#include <string_view>

namespace romkit {

constexpr int TOOL_DONE = 0;
constexpr int TOOL_FAILED = 1;
constexpr int TOOL_MISUSED = 2;

struct ToolText {
    std::string_view name;
    std::string usage;  // one "usage: TOOL COMMAND ..." line a command
    std::string_view about;
    std::string_view version;
};

// The code to end with when argv[1] is a tool-level word or missing;
// nullopt when it may name a command.
std::optional<int> answer_tool_words(const ToolText& tool, int argc, char** argv);

// Ends a command line whose first word names no command.
int refuse_unknown_word(std::string_view tool, const char* word);

// Whether a word after the command asks for its help.
bool asks_for_help(int argc, char** argv);

// Prints a command's help on standard output.
int show_command_help(std::string_view tool, std::string_view command, std::string_view synopsis,
                      std::string_view help);

}  // namespace romkit
