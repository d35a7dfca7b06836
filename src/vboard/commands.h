#pragma once
// The commands of vboard. Each takes the words after its name, writes its
// report to standard output and throws CommandError or
// std::runtime_error with a one-line reason.
#include <stdexcept>
#include <string>
#include <vector>

namespace vboard {

using Words = std::vector<std::string>;

// A command line that does not say what to do.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void create_command(const Words& words);
void show_command(const Words& words);
void parts_command(const Words& words);
void read_command(const Words& words);
void program_command(const Words& words);
void reset_command(const Words& words);
void screen_command(const Words& words);
void smbios_command(const Words& words);

}  // namespace vboard
