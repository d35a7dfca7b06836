#pragma once
// Stand-ins for what the parser calls outside its folder: standard output,
// the end of the process and the DMI option handlers.
#include <set>
#include <string>
#include <vector>

namespace doubles {

// Every piece written to standard output, in order.
extern std::vector<std::string> stdout_pieces;
extern std::vector<std::string> stderr_lines;

// Arguments handed to the DMI handlers, in order ("D:/DMS:x", "T:/T0104:x", "UUID:seed").
extern std::vector<std::string> dmi_calls;
// Whole arguments (or seeds, for UUID) the DMI handlers accept; all others are refused.
extern std::set<std::string> dmi_accepted;

std::string stdout_text();
void reset();

}  // namespace doubles
