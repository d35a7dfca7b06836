#pragma once
// What the tools' commands share at their edges: the error line, reading a
// whole input file and text that is safe to print.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace romkit {

// "romkit COMMAND: TEXT" on standard error.
void complain(const std::string& command, const std::string& text);

// The whole file, or nothing after complaining that it cannot be opened or read.
std::optional<std::vector<uint8_t>> read_input(const std::string& command, const std::string& path);

// Writes the parts one after another into the file at `path`, "-" being
// standard output, in one pass; false when it cannot.
bool write_output(const char* path, std::initializer_list<std::span<const uint8_t>> parts);
bool write_output(const char* path, std::string_view text);

// `text` with every byte outside printable ASCII, and those in `also`, as \xHH:
// names and values come from files and must not reach a terminal as control
// sequences.
std::string printable(std::string_view text, std::string_view also = {});

}  // namespace romkit
