// The DMI write-back (update, /IDMI clear, ESCD clear) on any area map and
// chip contents: nothing outside the areas may change, a clear leaves the
// empty block, and a rebuilt block that reaches the chip holds the items
// asked for and keeps the ones it had.
//
// Input: chip sample, part (of its size), operation, map (bit 0: combined;
// then DMI start and length, ESCD start and length, four bytes each), the
// number of items and each item (id, length, text), then patches to the chip
// as in the update target (without the chip bit).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/firmware_layout.h"
#include "dmi/dmi.h"
#include "driver/run_state.h"
#include "fake_machine.h"
#include "flash/flash.h"
#include "fuzz_input.h"
#include "image/area_map.h"
#include "machine/startup.h"
#include "program_state.h"
#include "romkit/image_report.h"
#include "sample_images.h"

namespace {

constexpr uint16_t SMI_PORT = 0xB2;
constexpr uint32_t PAGE = 256;
constexpr uint32_t PAGE_DATA = 248;
constexpr uint8_t PAGE_DMI = 4;
constexpr uint32_t SPLIT_CLEAR_LIMIT = 32768;
constexpr uint8_t EMPTY_BLOCK[12] = {0x41, 0x44, 0x46, 0x44, 0x0C, 0x00, 0xDA, 0xFF, 0x00, 0x00, 0x0C, 0x00};
constexpr size_t MOST_ITEMS = 24;

enum class Operation { update, clear_dmi, clear_escd };

using Items = std::map<uint16_t, std::vector<uint8_t>>;

struct Range {
    uint32_t offset = 0;
    uint32_t length = 0;  // 0: none
};

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "dmi_writeback: %s\n", what.c_str());
    std::abort();
}

// An area of the map as chip offsets; none when it does not lie inside the chip.
Range inside_chip(uint32_t start, uint32_t length, size_t chip_size) {
    const uint32_t offset = start + static_cast<uint32_t>(chip_size);
    if (length == 0 || uint64_t{offset} + length > chip_size) return {};
    return {offset, length};
}

bool covers(const std::vector<Range>& ranges, size_t at) {
    return std::ranges::any_of(ranges, [at](const Range& r) { return at >= r.offset && at - r.offset < r.length; });
}

// The DMI record of a combined area: from its first DMI page, as many pages
// as that page says, each giving the bytes its byte 1 counts, up to a block.
std::vector<uint8_t> gather_record(std::span<const uint8_t> area) {
    std::vector<uint8_t> block;
    const size_t pages = area.size() / PAGE;
    for (size_t p = 0; p < pages; ++p) {
        if (area[p * PAGE] != PAGE_DMI) continue;
        for (size_t q = p; q < std::min<size_t>(p + area[p * PAGE + 4], pages); ++q) {
            const auto page = area.subspan(q * PAGE, PAGE);
            const size_t n = std::min<size_t>({page[1], PAGE_DATA, DMI_BLOCK_SIZE - block.size()});
            block.insert(block.end(), page.begin() + 8, page.begin() + 8 + static_cast<long>(n));
        }
        break;
    }
    return block;
}

// The items of a block whose index, used length and checksum agree, later
// ids winning; nothing otherwise, when the rebuilt block need not keep them.
std::optional<Items> canonical_items(std::span<const uint8_t> block) {
    const romkit::DmiReport report = romkit::read_dmi_block(block);
    if (!report.signature || !report.checksum_ok || !report.problem.empty()) return std::nullopt;
    Items items;
    for (const romkit::DmiItem& item : report.items) items[item.id] = item.value;
    return items;
}

void check_rebuilt(std::span<const uint8_t> block, const std::optional<Items>& kept, const Items& asked) {
    const romkit::DmiReport report = romkit::read_dmi_block(block);
    if (!report.signature || !report.checksum_ok || !report.problem.empty())
        finding("the rebuilt DMI block is damaged");
    Items found;
    for (const romkit::DmiItem& item : report.items)
        if (!found.emplace(item.id, item.value).second) finding("the rebuilt DMI block holds an id twice");
    Items expected = kept.value_or(Items{});
    for (const auto& [id, value] : asked) expected[id] = value;
    for (const auto& [id, value] : expected) {
        const auto it = found.find(id);
        if (it == found.end() || it->second != value)
            finding("the rebuilt DMI block lost or changed item " + std::to_string(id));
    }
    if (kept && found.size() != expected.size()) finding("the rebuilt DMI block holds items nobody asked for");
}

// Items as dmi_add_pending takes them; the ones it refuses are left out.
Items add_items(fuzz::InputReader& input) {
    Items asked;
    const size_t count = input.byte() % (MOST_ITEMS + 1);
    for (size_t i = 0; i < count; ++i) {
        const auto id = static_cast<uint16_t>(input.number(2));
        const auto bytes = input.take(input.byte());
        std::string text(bytes.begin(), bytes.end());
        text = text.c_str();
        // No option gives id 0, the mark that ends the block's index.
        if (id == 0 || dmi_add_pending(id, text.c_str()) != 0) continue;
        std::vector<uint8_t> value;
        if ((id & 0x80) == 0) {
            value.assign(text.begin(), text.end());
            value.push_back(0);
        } else {
            for (size_t k = 0; k + 1 < text.size(); k += 2)
                value.push_back(static_cast<uint8_t>(std::stoi(text.substr(k, 2), nullptr, 16)));
        }
        asked[id] = value;
    }
    return asked;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::sample_images();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& samples = fuzz::sample_images();
    fuzz::InputReader input({data, size});
    std::vector<uint8_t> chip = samples[input.byte() % samples.size()].bytes;
    const auto parts = fuzz::parts_of_size(static_cast<uint32_t>(chip.size()));
    const board::PartInfo& part = *parts[input.byte() % parts.size()];
    const auto operation = static_cast<Operation>(input.byte() % 3);
    AreaMap map;
    map.combined = input.byte() & 1;
    map.dmi_start = input.number(4);
    map.dmi_length = input.number(4);
    map.escd_start = input.number(4);
    map.escd_length = input.number(4);

    fuzz::machine_new_run();
    fuzz::program_new_run();
    const Items asked = add_items(input);
    while (!input.done()) {
        const uint8_t length = input.byte();
        const uint32_t back = input.number(3) % chip.size();
        const auto bytes = input.take((length & 0x7F) + 1u);
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), back + 1), chip.end() - 1 - back);
    }
    const std::vector<uint8_t> before = chip;

    fuzz::machine_install_chip(part, chip);
    uint16_t result = 0;
    bool ended = false;
    try {
        identify_flash_chip();
        if (chip_type == 0) throw fuzz::ProcessEnded{30};
        work_buffer = new uint8_t[WORK_BUFFER_SIZE];
        block_buffer = new uint8_t[BLOCK_BUFFER_SIZE];
        smi_command_port = SMI_PORT;
        flash_area_map = map;
        if (operation == Operation::update) result = dmi_update();
        if (operation == Operation::clear_dmi) dmi_clear();
        if (operation == Operation::clear_escd) escd_clear();
    } catch (const fuzz::ProcessEnded&) {
        ended = true;
    }
    fuzz::program_new_run();
    fuzz::machine_new_run();

    // Where this operation may write: its area, and the area the board's SMI handler files a block into.
    std::vector<Range> allowed;
    const bool escd = operation == Operation::clear_escd;
    const Range area = escd && !map.combined ? inside_chip(map.escd_start, map.escd_length, chip.size())
                                             : inside_chip(map.dmi_start, map.dmi_length, chip.size());
    allowed.push_back(area);
    const auto filed = board::find_combined_area(before);
    if (map.combined && filed) allowed.push_back({filed->offset, filed->length});
    for (size_t at = 0; at < chip.size(); ++at)
        if (chip[at] != before[at] && !covers(allowed, at)) finding("a byte outside the areas changed");

    if (ended) return 0;
    const std::span<const uint8_t> now(chip);
    const std::span<const uint8_t> was(before);
    if (operation == Operation::clear_dmi && !map.combined && area.length != 0 && area.length <= SPLIT_CLEAR_LIMIT) {
        const auto cleared = now.subspan(area.offset, area.length);
        if (!std::equal(std::begin(EMPTY_BLOCK), std::end(EMPTY_BLOCK), cleared.begin(),
                        cleared.begin() + std::min<size_t>(12, cleared.size())) ||
            std::any_of(cleared.begin() + std::min<size_t>(12, cleared.size()), cleared.end(),
                        [](uint8_t b) { return b != 0xFF; }))
            finding("a cleared DMI area does not hold the empty block");
    }
    if (operation != Operation::update) return 0;
    if (result != 1 && chip != before) finding("a DMI update that was not rebuilt changed the chip");
    if (result != 1 || chip == before) return 0;
    if (!map.combined) {
        const size_t block = std::min<size_t>(DMI_BLOCK_SIZE, area.length);
        check_rebuilt(now.subspan(area.offset, block), canonical_items(was.subspan(area.offset, block)), asked);
    } else if (filed) {
        const auto old_block = gather_record(was.subspan(area.offset, area.length));
        check_rebuilt(gather_record(now.subspan(filed->offset, filed->length)), canonical_items(old_block), asked);
    }
    return 0;
}
