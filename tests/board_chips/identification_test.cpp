// Every part answers the program's five identification probes, sent as bus
// cycles, so that the device table picks it through its own probe only.
#include <array>
#include <optional>
#include <set>

#include "chip_rig.h"

namespace chips_test {
namespace {

// read discards its byte. read_mfr and read_dev store theirs into the probe's result pair. delay
// only advances the clock.
enum class Kind { write, read, read_mfr, read_dev, delay };
struct Cycle {
    Kind kind;
    uint32_t address = 0;
    uint8_t value = 0;
};

// low is the base of the top 256 KB below 4 GB, and top is the base of the top 128 KB. The cycles
// add chip offsets to one of them.
constexpr uint32_t low = 0xFFFC0000;
constexpr uint32_t top = 0xFFFE0000;

// Short builders keep the probe tables readable; w and r add the offset to the base they are
// given.
Cycle w(uint32_t base, uint32_t a, uint8_t v) { return {Kind::write, base + a, v}; }
Cycle r(uint32_t base, uint32_t a, Kind kind = Kind::read) { return {kind, base + a}; }
Cycle delay() { return {Kind::delay}; }

// Concatenates the pieces in order, so each probe reads as its full bus sequence.
std::vector<Cycle> seq(std::initializer_list<std::vector<Cycle>> parts) {
    std::vector<Cycle> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The AA/55 unlock at 5555h and 2AAAh, then the command at 5555h, all relative to base.
std::vector<Cycle> three(uint32_t base, uint8_t command) {
    return {w(base, 0x5555, 0xAA), w(base, 0x2AAA, 0x55), w(base, 0x5555, command)};
}

// clang-format off
const std::array<std::vector<Cycle>, 5> probes = {
    // direct
    std::vector<Cycle>{w(low, 0, 0xFF), w(low, 0, 0x90), delay(), r(low, 0, Kind::read_mfr), r(low, 1, Kind::read_dev),
                       w(low, 0, 0xFF)},
    // six-cycle
    seq({three(low, 0x80), three(low, 0x60), {delay(), r(low, 0, Kind::read_mfr), r(low, 1, Kind::read_dev)},
         three(low, 0xF0)}),
    // three-cycle at the 256 KB base, two entries
    seq({three(low, 0xF0), {r(low, 0), delay()}, three(low, 0x90), {delay(), r(low, 0, Kind::read_mfr)},
         three(low, 0xF0), three(low, 0x90), {delay(), r(low, 1, Kind::read_dev)}, three(low, 0xF0), {r(low, 0)}}),
    // three-cycle at the top 128 KB
    seq({{w(top, 0, 0xF0)}, three(top, 0x90), {delay(), r(top, 0, Kind::read_mfr), w(top, 0, 0xF0)}, three(top, 0x90),
         {delay(), r(top, 1, Kind::read_dev), w(top, 0xAA55, 0xF0)}}),
    // IDs at 100h/101h
    seq({three(top, 0xF0), {r(top, 0)}, three(top, 0x90), {delay(), r(top, 0x100, Kind::read_mfr)}, three(top, 0xF0),
         three(top, 0x90), {delay(), r(top, 0x101, Kind::read_dev)}, three(top, 0xF0)}),
};
// clang-format on

struct Row {
    // Index into probes. A row only matches when the pair comes back from this particular probe.
    int probe;
    uint8_t mfr;
    uint8_t dev;
};

// The program's device table: which probe recognises which pair.
constexpr Row device_table[] = {
    {0, 0x89, 0xAF}, {0, 0x89, 0xAD}, {0, 0x89, 0xAC}, {0, 0x89, 0x94}, {0, 0xC2, 0x1A}, {0, 0xC2, 0x2A},
    {0, 0xBF, 0x04}, {0, 0x20, 0x2C}, {1, 0xBF, 0x07}, {1, 0xBF, 0x10}, {1, 0xDA, 0xC1}, {1, 0xDA, 0x45},
    {2, 0x1F, 0xDA}, {2, 0x1F, 0x08}, {2, 0x9D, 0x1D}, {2, 0xDA, 0x0B}, {2, 0x1F, 0xD5}, {2, 0xBF, 0xB5},
    {2, 0xAD, 0xB0}, {2, 0x7F, 0xA1}, {2, 0x40, 0x02}, {2, 0xBF, 0xB6}, {2, 0xBF, 0x61}, {2, 0xBF, 0x57},
    {2, 0xBF, 0x58}, {2, 0x40, 0x03}, {2, 0xBF, 0x60}, {2, 0xBF, 0xB7}, {3, 0x20, 0xB0}, {3, 0x01, 0xB0},
    {3, 0xC2, 0xB0}, {3, 0x37, 0x8C}, {3, 0xDA, 0xB0}, {3, 0x01, 0xA4}, {3, 0xC2, 0xA4}, {4, 0x1C, 0x92},
    {4, 0x1C, 0x04},
};

// Every cycle costs 200 ns on the virtual clock, and each delay adds 10.5 ms. A probe that never
// reads the IDs returns 0,0.
std::pair<uint8_t, uint8_t> run_probe(board::FlashChip& chip, const std::vector<Cycle>& cycles) {
    std::pair<uint8_t, uint8_t> result{0, 0};
    for (const Cycle& c : cycles) {
        board::vclock_advance(200);  // a bus cycle
        switch (c.kind) {
        case Kind::write: chip.write(c.address, c.value); break;
        case Kind::read: chip.read(c.address); break;
        case Kind::read_mfr: result.first = chip.read(c.address); break;
        case Kind::read_dev: result.second = chip.read(c.address); break;
        case Kind::delay: board::vclock_advance(10'500'000); break;
        }
    }
    return result;
}

// A linear search that needs the probe index and both bytes to match, so the right pair from the
// wrong probe is not recognised.
std::optional<Row> recognised(int probe, std::pair<uint8_t, uint8_t> pair) {
    for (const Row& row : device_table)
        if (row.probe == probe && row.mfr == pair.first && row.dev == pair.second) return row;
    return std::nullopt;
}

// Array bytes that no probe would take for a listed pair.
uint8_t neutral(uint32_t offset) { return static_cast<uint8_t>(0x5A ^ offset); }

TEST(Identification, EveryPartIsFoundByItsOwnProbeOnly) {
    // One row per part, so the search below has to land on a distinct row for each part.
    ASSERT_EQ(board::all_parts().size(), std::size(device_table));
    for (const board::PartInfo& part : board::all_parts()) {
        SCOPED_TRACE(part.name);
        ChipRig rig(part.name, neutral);
        std::vector<uint8_t> before = rig.array;
        board::FlashChip* chip = &rig.chip();
        std::optional<Row> found;
        int probe = 0;
        // Probes run in table order and stop at the first recognised pair. The increment still
        // runs after the match, hence probe - 1 further down.
        for (; probe < 5 && !found; ++probe) found = recognised(probe, run_probe(*chip, probes[probe]));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->mfr, part.manufacturer);
        EXPECT_EQ(found->dev, part.device);
        // The part's own row is found by its pair alone, to compare the expected probe with the
        // one that actually recognised it.
        const Row* own = nullptr;
        for (const Row& row : device_table)
            if (row.mfr == part.manufacturer && row.dev == part.device) own = &row;
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(probe - 1, own->probe);
        // The part is back in read-array mode and nothing was changed.
        EXPECT_EQ(chip->read(0xFFFFFFF0), before[part.size - 16]);
        EXPECT_EQ(rig.array, before);
        EXPECT_TRUE(rig.observer.operations.empty());
    }
}

TEST(Identification, EveryProbeRunsOnEveryPartWithoutChangingIt) {
    // Later probes than the one that finds a part still leave it readable.
    for (const board::PartInfo& part : board::all_parts()) {
        SCOPED_TRACE(part.name);
        ChipRig rig(part.name, neutral);
        std::vector<uint8_t> before = rig.array;
        board::FlashChip* chip = &rig.chip();
        // All five probes run in turn, including those aimed at other families, and none may alter
        // the array or record an operation.
        for (const auto& probe : probes) run_probe(*chip, probe);
        EXPECT_EQ(rig.array, before);
        EXPECT_EQ(chip->read(0xFFFFFF00), before[part.size - 256]);
        EXPECT_TRUE(rig.observer.operations.empty());
    }
}

TEST(Identification, TableHoldsEachPairOnceAndNamesFindParts) {
    std::set<std::pair<uint8_t, uint8_t>> pairs;
    for (const board::PartInfo& part : board::all_parts()) {
        // insert returns false as its second member for a repeated pair, and the part's name is
        // printed with the failure.
        EXPECT_TRUE(pairs.insert({part.manufacturer, part.device}).second) << part.name;
        EXPECT_EQ(board::find_part(part.name), &part);
    }
    // Lookups ignore case, and an MF:DV hex pair finds the same part as its name.
    EXPECT_EQ(board::find_part("sst sst39sf020"), board::find_part("BF:B6"));
    EXPECT_EQ(board::find_part("bf:b6")->size, 256u * 1024);
    EXPECT_EQ(board::find_part("1c:92")->name, std::string("EON EN29F002T"));
    EXPECT_EQ(board::find_part("none"), nullptr);
    // An unknown pair, a missing device byte, and a valid pair with trailing characters all give
    // null.
    EXPECT_EQ(board::find_part("BF:B8"), nullptr);
    EXPECT_EQ(board::find_part("BF:"), nullptr);
    EXPECT_EQ(board::find_part("BF:B6x"), nullptr);
}

struct SizeCase {
    const char* name;
    uint8_t type;
    uint32_t size;
};

TEST(Identification, SizesAndTypesFollowTheDeviceTable) {
    const SizeCase cases[] = {
        {"Intel 82802AA", 0x31, 256 * 1024},
        {"Intel 82802AB", 0x31, 512 * 1024},
        {"Intel 82802AC", 0x31, 1024 * 1024},
        {"89:94", 0x02, 128 * 1024},
        {"C2:1A", 0x03, 128 * 1024},
        {"C2:2A", 0x13, 256 * 1024},
        {"BF:07", 0x01, 128 * 1024},
        {"BF:B5", 0x04, 128 * 1024},
        {"SST 49LF002A", 0x32, 256 * 1024},
        {"SST 49LF004", 0x32, 512 * 1024},
        {"SST SST28SF040A", 0x34, 512 * 1024},
        {"EON EN29F040", 0x39, 512 * 1024},
        {"HYUNDAI HY29F002T", 0x22, 256 * 1024},
    };
    // Each case checks the type byte and the size in bytes that the lookup reports, by name or by
    // pair.
    for (const SizeCase& c : cases) {
        const board::PartInfo* part = board::find_part(c.name);
        ASSERT_NE(part, nullptr) << c.name;
        EXPECT_EQ(part->type, c.type) << c.name;
        EXPECT_EQ(part->size, c.size) << c.name;
    }
}

}  // namespace
}  // namespace chips_test
