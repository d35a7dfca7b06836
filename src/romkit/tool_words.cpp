/*
 * Answers the command-line words the tools share and returns the process exit code.
 * answer_tool_words runs before dispatch on argv[1], and the other helpers print a command's help
 * or reject an unrecognised first word.
 */
#include "romkit/tool_words.h"

#include <cstdio>

namespace romkit {

std::optional<int> answer_tool_words(const ToolText& tool, int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "%s: which command?\n%s", tool.name.data(), tool.usage.c_str());
        return TOOL_MISUSED;
    }
    const std::string_view word = argv[1];
    // Help goes to standard output with TOOL_DONE, while a missing command above goes to standard
    // error with TOOL_MISUSED.
    if (word == "--help" || word == "-h" || word == "help") {
        std::printf("%s\n%s", tool.usage.c_str(), tool.about.data());
        return TOOL_DONE;
    }
    if (word == "--version") {
        std::printf("%s %s\n", tool.name.data(), tool.version.data());
        return TOOL_DONE;
    }
    return std::nullopt;
}

int refuse_unknown_word(std::string_view tool, const char* word) {
    std::fprintf(stderr, "%s: unknown %s %s (%s --help shows the usage)\n", tool.data(),
                 word[0] == '-' ? "option" : "command", word, tool.data());
    return TOOL_MISUSED;
}

bool asks_for_help(int argc, char** argv) {
    // Starts at argv[2], so only words after the command count. argv[1] is left to
    // answer_tool_words.
    for (int i = 2; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") return true;
    return false;
}

int show_command_help(std::string_view tool, std::string_view command, std::string_view synopsis,
                      std::string_view help) {
    std::string text = "usage: " + std::string(tool) + " " + std::string(command);
    // An empty synopsis leaves just "usage: TOOL COMMAND" with no trailing blank.
    if (!synopsis.empty()) text += " " + std::string(synopsis);
    std::printf("%s\n\n%s", text.c_str(), std::string(help).c_str());
    return TOOL_DONE;
}

}  // namespace romkit
