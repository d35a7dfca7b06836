// Identification and the chip line over a bus whose answer to each probe
// the test chooses.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "fake_platform.h"
#include "flash/flash.h"

using fake::Event;

namespace {

// ProbeKind doubles as the index into IdBus::answer, and PROBES is the count that sizes that
// array, so any new kind has to sit before PROBES.
enum ProbeKind { DIRECT, SIX_CYCLE, JEDEC, TOP_128K, EXTENDED, PROBES };

using Pair = std::pair<uint8_t, uint8_t>;

// Identification mode entered by one of the entry sequences; each probe is
// told apart by its entry command and where it reads the manufacturer byte.
struct IdBus {
    // One optional manufacturer/device pair per probe. A probe with no entry reads FFh/FFh, the
    // same as the floating bus, so each case lists only the probes that should answer.
    std::optional<Pair> answer[PROBES];
    // Records the last entry command written. Reads answer only at the addresses of that mode's
    // probe, so a probe that reads in the wrong place or the wrong mode sees FFh.
    enum { READ_ARRAY, BY_90_LOW, BY_60, BY_5555_LOW, BY_5555_TOP } mode = READ_ARRAY;
    std::vector<ProbeKind> probes_read;

    // The first byte comes from the even (manufacturer) address and the second from the odd
    // (device) address.
    Pair pair(ProbeKind probe) const { return answer[probe].value_or(Pair{0xFF, 0xFF}); }

    // Bit 0 of the address chooses the device byte over the manufacturer byte. For example, in
    // BY_5555_TOP mode a read at FFFE0101h returns the EXTENDED pair's second byte.
    uint8_t read(uint32_t phys) {
        const bool device = (phys & 1) != 0;
        std::optional<ProbeKind> probe;
        // DIRECT, SIX_CYCLE and JEDEC all read at FFFC0000h/1h, so only the mode left by the last
        // entry command tells them apart.
        if (mode == BY_90_LOW && (phys == 0xFFFC0000 || phys == 0xFFFC0001)) probe = DIRECT;
        if (mode == BY_60 && (phys == 0xFFFC0000 || phys == 0xFFFC0001)) probe = SIX_CYCLE;
        if (mode == BY_5555_LOW && (phys == 0xFFFC0000 || phys == 0xFFFC0001)) probe = JEDEC;
        // Both top-window probes share one mode. The pair at FFFE0000h counts as TOP_128K and the
        // pair at FFFE0100h as EXTENDED.
        if (mode == BY_5555_TOP && (phys == 0xFFFE0000 || phys == 0xFFFE0001)) probe = TOP_128K;
        if (mode == BY_5555_TOP && (phys == 0xFFFE0100 || phys == 0xFFFE0101)) probe = EXTENDED;
        if (!probe) return 0xFF;
        // Only manufacturer reads are logged. probes_read therefore lists, in order, each probe
        // that reached its manufacturer byte, and the test compares that list with probes_run.
        if (!device) probes_read.push_back(*probe);
        return device ? pair(*probe).second : pair(*probe).first;
    }

    // Only the value and address of the entry write are matched, so unlock cycles written before
    // it leave mode as it was. FFh or F0h at any address returns the bus to array reads.
    void write(uint32_t phys, uint8_t value) {
        if (value == 0x90 && phys == 0xFFFC0000) mode = BY_90_LOW;
        else if (value == 0x60 && phys == 0xFFFC5555) mode = BY_60;
        else if (value == 0x90 && phys == 0xFFFC5555) mode = BY_5555_LOW;
        else if (value == 0x90 && phys == 0xFFFE5555) mode = BY_5555_TOP;
        else if (value == 0xFF || value == 0xF0) mode = READ_ARRAY;
    }
};

// Each call resets the fake machine, so no case inherits records or handlers from the one before.
// The lambdas share ownership of the bus, and answers set through the returned pointer are the
// ones the reads see.
std::shared_ptr<IdBus> attach_id_bus() {
    fake::reset();
    auto bus = std::make_shared<IdBus>();
    fake::machine().bus_reader = [bus](uint32_t phys) { return bus->read(phys); };
    fake::machine().bus_writer = [bus](uint32_t phys, uint8_t value) { bus->write(phys, value); };
    return bus;
}

// Expected results of identify_flash_chip for one set of answers, together with the text and
// attribute the chip line should show.
struct IdCase {
    const char* name;
    std::vector<std::pair<ProbeKind, Pair>> answers;
    uint16_t type;
    uint16_t variant;
    uint32_t size;
    const char* shown;
    uint8_t shown_attribute;
    // Identification stops at the first probe whose answer is recognised. In "the earlier probe
    // decides", SIX_CYCLE answers BF/10, so the JEDEC answer BF/B6 is never read.
    std::vector<ProbeKind> probes_run;
};

// clang-format off
const std::vector<IdCase>& id_cases() {
    // The cases include an answer recognised only from one probe: DA/B0 names a chip from TOP_128K
    // but from JEDEC falls through to UNKNOWN after all five probes. A part can also be recognised
    // without a name, keeping its type and size while showing UNKNOWN; for example 89/94 gives
    // type 02h and 20000h bytes. With no answers at all, the size falls back to 40000h.
    static const std::vector<IdCase> cases = {
        {"Intel 82802AB by the direct probe", {{DIRECT, {0x89, 0xAD}}}, 0x31, 1, 0x80000, "Intel 82802AB", 0x17,
         {DIRECT}},
        {"Intel 82802AC is 1 MB", {{DIRECT, {0x89, 0xAC}}}, 0x31, 2, 0x100000, "Intel 82802AC", 0x17, {DIRECT}},
        {"Intel 82802AA is 256 KB", {{DIRECT, {0x89, 0xAF}}}, 0x31, 0, 0x40000, "Intel 82802AA", 0x17, {DIRECT}},
        {"SST28SF040A by the direct probe", {{DIRECT, {0xBF, 0x04}}}, 0x34, 1, 0x80000, "SST SST28SF040A", 0x17,
         {DIRECT}},
        {"SST 39SF040 after two unlisted answers",
         {{DIRECT, {0x12, 0x34}}, {SIX_CYCLE, {0x56, 0x78}}, {JEDEC, {0xBF, 0xB7}}},
         0x38, 1, 0x80000, "SST 39SF040", 0x17, {DIRECT, SIX_CYCLE, JEDEC}},
        {"EON EN29F002T after four unlisted answers",
         {{DIRECT, {0x7F, 0x7F}}, {SIX_CYCLE, {0x7F, 0x7F}}, {JEDEC, {0x7F, 0x7F}}, {TOP_128K, {0x7F, 0x7F}},
          {EXTENDED, {0x1C, 0x92}}},
         0x22, 3, 0x40000, "EON EN29F002T", 0x17, {DIRECT, SIX_CYCLE, JEDEC, TOP_128K, EXTENDED}},
        {"DA/B0 is Winbond W49V002 from the top-128K probe", {{TOP_128K, {0xDA, 0xB0}}}, 0x22, 6, 0x40000,
         "Winbond W49V002", 0x17, {DIRECT, SIX_CYCLE, JEDEC, TOP_128K}},
        {"DA/B0 from the JEDEC probe means nothing", {{JEDEC, {0xDA, 0xB0}}}, 0, 0, 0x40000, "UNKNOWN", 0x47,
         {DIRECT, SIX_CYCLE, JEDEC, TOP_128K, EXTENDED}},
        {"BF/04 from the JEDEC probe means nothing", {{JEDEC, {0xBF, 0x04}}}, 0, 0, 0x40000, "UNKNOWN", 0x47,
         {DIRECT, SIX_CYCLE, JEDEC, TOP_128K, EXTENDED}},
        {"89/94 is an unnamed 128 KB part", {{DIRECT, {0x89, 0x94}}}, 0x02, 0, 0x20000, "UNKNOWN", 0x47, {DIRECT}},
        {"C2/2A is an unnamed 256 KB part", {{DIRECT, {0xC2, 0x2A}}}, 0x13, 0, 0x40000, "UNKNOWN", 0x47, {DIRECT}},
        {"DA/C1 is an unnamed six-cycle part", {{SIX_CYCLE, {0xDA, 0xC1}}}, 0x01, 1, 0x20000, "UNKNOWN", 0x47,
         {DIRECT, SIX_CYCLE}},
        {"no answer at all", {}, 0, 0, 0x40000, "UNKNOWN", 0x47, {DIRECT, SIX_CYCLE, JEDEC, TOP_128K, EXTENDED}},
        {"the earlier probe decides",
         {{SIX_CYCLE, {0xBF, 0x10}}, {JEDEC, {0xBF, 0xB6}}}, 0x11, 0, 0x40000, "SST 29EE020", 0x17,
         {DIRECT, SIX_CYCLE}},
        {"SST 49LF004 is 512 KB", {{JEDEC, {0xBF, 0x58}}}, 0x32, 1, 0x80000, "SST 49LF004", 0x17,
         {DIRECT, SIX_CYCLE, JEDEC}},
        {"MOSEL V29C51004T", {{JEDEC, {0x40, 0x03}}}, 0x33, 1, 0x80000, "MOSEL V29C51004T/SYNCMOS F29C51004T", 0x17,
         {DIRECT, SIX_CYCLE, JEDEC}},
        {"AMD 29F040B", {{TOP_128K, {0x01, 0xA4}}}, 0x35, 0, 0x80000, "AMD 29F040B", 0x17,
         {DIRECT, SIX_CYCLE, JEDEC, TOP_128K}},
        {"ATMEL AT49F002T", {{JEDEC, {0x1F, 0x08}}}, 0x21, 0, 0x40000, "ATMEL AT49F002T", 0x17,
         {DIRECT, SIX_CYCLE, JEDEC}},
    };
    return cases;
}
// clang-format on

TEST(Identification, ProbeOrderTableAndSizes) {
    for (const IdCase& c : id_cases()) {
        SCOPED_TRACE(c.name);
        auto bus = attach_id_bus();
        // Probes not listed here answer FFh/FFh.
        for (const auto& [probe, pair] : c.answers) bus->answer[probe] = pair;
        // The results are read back from the globals chip_type, chip_variant and flash_size.
        identify_flash_chip();
        EXPECT_EQ(chip_type, c.type);
        EXPECT_EQ(chip_variant, c.variant);
        EXPECT_EQ(flash_size, c.size);
        EXPECT_EQ(bus->probes_read, c.probes_run);
    }
}

// With no answers set, all five probes run. The test expects them inside a single interrupts-off
// bracket: the first record turns interrupts off, the last turns them on, and there is only one
// interrupts_on. It also expects exactly two code calls of either kind, and no bus cycle with
// interrupts on.
TEST(Identification, AllProbesRunInsideOneBracketWithInterruptsOff) {
    auto bus = attach_id_bus();
    identify_flash_chip();
    const auto& records = fake::machine().records;
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().event, Event::interrupts_off);
    EXPECT_EQ(records.back().event, Event::interrupts_on);
    EXPECT_EQ(fake::of(Event::interrupts_on).size(), 1u);
    EXPECT_EQ(fake::of(Event::call_code).size() + fake::of(Event::far_call).size(), 2u);
    for (const fake::Record& r : records) {
        if (r.event == Event::bus_read || r.event == Event::bus_write) {
            EXPECT_FALSE(r.interrupts_on);
        }
    }
}

TEST(ChipLine, NameOrUnknownWithTheirAttributes) {
    for (const IdCase& c : id_cases()) {
        SCOPED_TRACE(c.name);
        auto bus = attach_id_bus();
        for (const auto& [probe, pair] : c.answers) bus->answer[probe] = pair;
        identify_flash_chip();
        // attach_id_bus reset the console state along with the machine, so the colour segment and
        // the home cursor are set here, before the line is drawn.
        con_set_video_segment(0xB800);
        screen_row = 0;
        screen_col = 0;
        // Even bytes are character cells (80 × 25 × 2 = 4000 bytes). Filling them with 'x' shows
        // whether the rest of row 0 is cleared to spaces.
        for (int i = 0; i < 4000; i += 2) fake::machine().video[i] = 'x';
        show_flash_name();
        const std::string expected = std::string("Flash Memory: ") + c.shown;
        // The whole 80-column row must equal the label plus the name, padded with spaces.
        EXPECT_EQ(fake::screen_row_text(0), expected + std::string(80 - expected.size(), ' '));
        EXPECT_EQ(fake::screen_attribute(0, 0), 0x07);
        // "Flash Memory: " takes columns 0 to 13 in attribute 07h, so the name starts at column
        // 14.
        EXPECT_EQ(fake::screen_attribute(0, 13), 0x07);
        EXPECT_EQ(fake::screen_attribute(0, 14), c.shown_attribute);
        // The name's last character is at column 13 + length. For "UNKNOWN" (7 characters) that is
        // column 20, in 47h; a named chip uses 17h.
        EXPECT_EQ(fake::screen_attribute(0, 13 + static_cast<int>(std::string(c.shown).size())), c.shown_attribute);
        // show_flash_name leaves the cursor on row 0, just after the text.
        EXPECT_EQ(screen_row, 0) << "the caller moves to the next line";
        EXPECT_EQ(screen_col, static_cast<int16_t>(expected.size()));
    }
}

}  // namespace
