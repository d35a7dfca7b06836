/*
 * Records what the parser reaches outside itself instead of doing it: written text goes into
 * vectors, ending the process throws, and each DMI handler logs its argument and answers from
 * dmi_accepted. reset() empties every record between tests.
 */
#include "parser_doubles.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace doubles {

std::vector<std::string> stdout_pieces;
std::vector<std::string> stderr_lines;
std::vector<std::string> dmi_calls;
std::set<std::string> dmi_accepted;

// Joins the pieces in write order, giving the text a user would see.
std::string stdout_text() {
    std::string text;
    for (const std::string& piece : stdout_pieces) text += piece;
    return text;
}

void reset() {
    stdout_pieces.clear();
    stderr_lines.clear();
    dmi_calls.clear();
    dmi_accepted.clear();
}

namespace {

// Logs kind + text, then returns 0 for an accepted text, otherwise the refusal code: 4 for D and
// T, 2 for UUID.
uint16_t dmi_answer(const std::string& kind, const char* text, uint16_t refusal) {
    dmi_calls.push_back(kind + text);
    return dmi_accepted.count(text) ? 0 : refusal;
}

}  // namespace

}  // namespace doubles

void stdout_write(std::string_view text) { doubles::stdout_pieces.emplace_back(text); }
void stderr_line(std::string_view text) { doubles::stderr_lines.emplace_back(text); }

// The function must not return, so it throws; the test fails with the code instead of the test
// process ending.
[[noreturn]] void end_process(int code) {
    throw std::logic_error("the parser ended the process with " + std::to_string(code));
}

uint16_t dmi_option_d(const char* argument) { return doubles::dmi_answer("D:", argument, 4); }
uint16_t dmi_option_t(const char* argument) { return doubles::dmi_answer("T:", argument, 4); }
uint16_t dmi_option_uuid(const char* seed) { return doubles::dmi_answer("UUID:", seed, 2); }
