// The names a flash part goes by on the command line.
#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "driver/device_list.h"
#include "vboard/commands.h"

namespace vboard {

namespace {

struct PartName {
    std::string_view name;
    const board::PartInfo* part;
};

bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const board::PartInfo* part_with_ids(uint8_t manufacturer, uint8_t device) {
    for (const board::PartInfo& part : board::all_parts())
        if (part.manufacturer == manufacturer && part.device == device) return &part;
    return nullptr;
}

// The board's own names and the ones `pyreload /DEV` prints; a name that
// covers two makes ("MOSEL V29C51004T/SYNCMOS F29C51004T") counts as each.
std::vector<PartName> all_names() {
    std::vector<PartName> names;
    auto add = [&](std::string_view name, const board::PartInfo* part) {
        if (!part) return;
        for (size_t slash; (slash = name.find('/')) != std::string_view::npos; name.remove_prefix(slash + 1))
            names.push_back({name.substr(0, slash), part});
        names.push_back({name, part});
    };
    for (const board::PartInfo& part : board::all_parts()) add(part.name, &part);
    for (const ListedDevice& device : TWO_MEGABIT_DEVICES)
        add(device.name, part_with_ids(device.manufacturer, device.device));
    for (const ListedDevice& device : FOUR_MEGABIT_DEVICES)
        add(device.name, part_with_ids(device.manufacturer, device.device));
    return names;
}

// The model without its maker: the last word ("39SF040" of "SST 39SF040").
std::string_view model_of(std::string_view name) {
    const size_t blank = name.rfind(' ');
    return blank == std::string_view::npos ? name : name.substr(blank + 1);
}

// The same part where one of the two spellings leaves out the maker's letters
// in front of the number ("SST39SF040" and "39SF040"; "MX29F040" and "29F040",
// but not "EN29F040").
bool same_numbered_part(std::string_view typed, std::string_view model) {
    const size_t typed_digit = typed.find_first_of("0123456789");
    const size_t model_digit = model.find_first_of("0123456789");
    if (typed_digit == std::string_view::npos || model_digit == std::string_view::npos) return false;
    return (typed_digit == 0 || model_digit == 0) && same_text(typed.substr(typed_digit), model.substr(model_digit));
}

template <typename Matches>
std::vector<const board::PartInfo*> parts_where(const std::vector<PartName>& names, Matches matches) {
    std::vector<const board::PartInfo*> parts;
    for (const PartName& entry : names)
        if (matches(entry.name) && std::find(parts.begin(), parts.end(), entry.part) == parts.end())
            parts.push_back(entry.part);
    return parts;
}

}  // namespace

const board::PartInfo& chosen_part(const std::string& name) {
    if (const board::PartInfo* part = board::find_part(name)) return *part;
    const std::vector<PartName> names = all_names();
    std::vector<const board::PartInfo*> parts =
        parts_where(names, [&](std::string_view known) { return same_text(known, name); });
    if (parts.empty())
        parts = parts_where(names, [&](std::string_view known) { return same_text(model_of(known), name); });
    if (parts.empty())
        parts = parts_where(names, [&](std::string_view known) { return same_numbered_part(name, model_of(known)); });
    if (parts.size() == 1) return *parts[0];
    if (parts.empty()) throw std::runtime_error("unknown part " + name + " (vboard parts lists them)");
    std::string listed;
    for (const board::PartInfo* part : parts) listed += (listed.empty() ? "" : ", ") + std::string(part->name);
    throw CommandError(name + " may be any of " + listed + "; give one of these names");
}

}  // namespace vboard
