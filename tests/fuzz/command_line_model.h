#pragma once
// What a command line and its response file must give, worked out from the
// documented rules alone: which arguments count, how each option acts, and
// the DMI items they leave to be written.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fuzz {

constexpr int MODEL_GO_ON = -1;

struct ParsedRun {
    int outcome = MODEL_GO_ON;  // MODEL_GO_ON, or the exit code
    uint32_t flags = 0;
    std::string rom_file;
    std::string dump_file;
    // By id; no value where the item is a UUID made from a seed, whose bytes depend on the clock.
    std::map<uint16_t, std::optional<std::vector<uint8_t>>> dmi_items;
};

// `arguments` after the program's name; an argument starting with "@"
// names the response file whose bytes are `response`, which stay far below
// the 64 KB the program reads of one (the target's inputs are 4 KB at most).
ParsedRun model_parse(const std::vector<std::string>& arguments, const std::string& response);

}  // namespace fuzz
