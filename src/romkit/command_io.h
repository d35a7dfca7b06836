#pragma once
// What romkit's commands share at their edges: the error line and reading
// a whole input file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace romkit {

// "romkit COMMAND: TEXT" on standard error.
void complain(const std::string& command, const std::string& text);

// The whole file, or nothing after complaining that it cannot be opened or read.
std::optional<std::vector<uint8_t>> read_input(const std::string& command, const std::string& path);

}  // namespace romkit
