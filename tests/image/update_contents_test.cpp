// Chip contents after a whole update, compared byte for byte with what the
// layout rules say the update must leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "descriptions.h"
#include "expected_update.h"
#include "image_kit.h"

namespace image_test {
namespace {

// One parameterised case: the flash part, the old image put on the board, the new image used as
// the file, the layout the model is given, and the options passed to the run.
struct ContentCase {
    const char* name;
    const char* chip;
    std::string old_image;
    std::string new_image;
    Layout layout;
    std::vector<std::string> options;
    bool chip_combined = false;
    // When set, the file's top 16 KB is replaced with the old image's, so the boot blocks compare
    // equal.
    bool keep_old_boot_block = false;  // the file carries the chip's boot block
    // Ranges (physical start, length) given a pattern of their own in the
    // chip and in the file, where the images alone would hold the same bytes.
    std::vector<std::pair<uint32_t, uint32_t>> chip_marks = {};
    // Chip ranges get seed 11h and file ranges seed 55h, so the two sources are told apart in
    // ranges where the images alone would agree.
    std::vector<std::pair<uint32_t, uint32_t>> file_marks = {};
};

// Physical starts map to offsets with the image ending at 4 GB. Byte i is i*7 + seed, so seed 11h
// writes 11h, 18h, 1Fh, and so on.
void mark(std::vector<uint8_t>& image, const std::vector<std::pair<uint32_t, uint32_t>>& ranges, uint8_t seed) {
    for (const auto& [start, length] : ranges) {
        const size_t at = start - ((uint64_t{1} << 32) - image.size());
        for (uint32_t i = 0; i < length; ++i) image.at(at + i) = static_cast<uint8_t>(i * 7 + seed);
    }
}

constexpr const char* SST39SF020 = "SST SST39SF020";
constexpr const char* SST39SF040 = "SST 39SF040";
constexpr const char* AT49F002T = "ATMEL AT49F002T";

// Both pairs get the same start and length, matching how Layout describes a combined area.
Layout combined_at(uint32_t start, uint32_t length) {
    Layout layout;
    layout.combined = true;
    layout.dmi_start = layout.escd_start = start;
    layout.dmi_length = layout.escd_length = length;
    return layout;
}

// Only the DMI start and the ESCD length change; the ESCD start and the boot start keep their
// defaults.
Layout split_with(uint32_t dmi_start, uint32_t escd_length) {
    Layout layout;
    layout.dmi_start = dmi_start;
    layout.escd_length = escd_length;
    return layout;
}

Layout split_at(uint32_t dmi_start, uint32_t escd_start) {
    Layout layout;
    layout.dmi_start = dmi_start;
    layout.escd_start = escd_start;
    return layout;
}

// Both areas a page lower, so that a gap is left below the boot block.
const std::string AREAS_LOWER = "dmi_page = FFFAh\nescd_page = FFF9h\ndecomp_page = FFF8h\n";

// The lowest 128 KB of a 512 KB image. The model copies a 512 KB file only from FFFA0000h on, so
// these bytes show whether the chip's lower half was kept or erased.
constexpr std::pair<uint32_t, uint32_t> FIRST_128K = {0xFFF80000, 0x20000};
const std::string DECOMP_IN_BOOT_BLOCK = "decomp_page = FFFFh\n";
// The combined area spans FFFF0000h..FFFFBFFFh, the C000h bytes that Combined48K's layout gives.
const std::string AREA_48K = DECOMP_IN_BOOT_BLOCK + "combined_start = FFFF0000h\ncombined_end = FFFFBFFFh\n";

// A layout of {} means Layout's defaults: split areas at FFFFB000h and FFFFA000h with the boot
// block at FFFFC000h.
std::vector<ContentCase> content_cases() {
    // clang-format off
    return {
        {"SplitNoOption", SST39SF020, split256("1.00"), split256("1.01"), {}, {}},
        {"SplitCdmi", SST39SF020, split256("1.00"), split256("1.01"), {}, {"/CDMI"}},
        {"SplitCdmiCescd", SST39SF020, split256("1.00"), split256("1.01"), {}, {"/CDMI", "/CESCD"}},
        {"GapBelowBootBlock", SST39SF020, split256("1.00", AREAS_LOWER), split256("1.01", AREAS_LOWER),
         split_at(0xFFFFA000, 0xFFFF9000), {}, false, false, {}, {{0xFFFFB000, 0x1000}}},
        {"DmiBelowTop64K", SST39SF020, split256("1.00", "dmi_page = FFE0h\n"),
         split256("1.01", "dmi_page = FFE0h\n"), split_with(0xFFFE0000, 0x1000), {}, false, false,
         {{0xFFFFB000, 0x1000}}, {{0xFFFFB000, 0x1000}}},
        {"CombinedNoOption", SST39SF020, combined256("1.20"), combined256("1.21"), combined_at(0xFFFFA000, 0x2000),
         {}, true},
        {"CombinedCescd", SST39SF020, combined256("1.20"), combined256("1.21"), combined_at(0xFFFFA000, 0x2000),
         {"/CESCD"}, true},
        {"CombinedCdmiFromSizePair", SST39SF020, combined256("1.20", "bbsn_start_zero = yes\n"),
         combined256("1.21", "bbsn_start_zero = yes\nbbsn_end_zero = yes\n"), combined_at(0xFFFFA000, 0x2000),
         {"/CDMI"}, true},
        {"Combined48K", SST39SF020, combined256("1.20", AREA_48K), combined256("1.21", AREA_48K),
         combined_at(0xFFFF0000, 0xC000), {}, true},
        {"Chip512SizeCode5A", SST39SF040, split512("1.02", "size_code = 5Ah\n"), split512("1.03"), {}, {}, false,
         false, {FIRST_128K}, {FIRST_128K}},
        {"Chip512SizeCode5B", SST39SF040, split512("1.02"), split512("1.03"), {}, {}, false, false, {FIRST_128K},
         {FIRST_128K}},
        {"File256OnChip512", SST39SF040, split512("1.02"), split256("1.01"), {}, {}},
        {"File256OnChip512SizeCode5A", SST39SF040, split512("1.02", "size_code = 5Ah\n"), split256("1.01"), {}, {}},
        {"At49f002tEqualBootBlocks", AT49F002T, split256("1.00"), split256("1.01"), {}, {}, false, true},
        {"At49f002tDifferingBootBlocks", AT49F002T, split256("1.00", "escd_length = 800h\n"),
         split256("1.01", "escd_length = 800h\n"), split_with(0xFFFFB000, 0x800), {"/CDMI"}, false, false,
         {{0xFFFFA800, 0x800}}},
        {"At49f002tCombinedCescd", AT49F002T, combined256("1.20"), combined256("1.21"),
         combined_at(0xFFFFA000, 0x2000), {"/CESCD"}, true},
        {"PageWrite", "Winbond W29C020", split256("1.00"), split256("1.01"), {}, {}},
        {"SectorSecondForm", "SST 49LF002A", split256("1.00"), split256("1.01"), {}, {"/CESCD"}},
        {"Sst28", "SST SST28SF040A", split512("1.02"), split512("1.03"), {}, {}},
        {"BootBlockFirstLayout", "PMC PM29F002T", split256("1.00"), split256("1.01"), {}, {}},
        {"BootBlockSecondLayout", "AMD Am29F002NT", combined256("1.20"), combined256("1.21"),
         combined_at(0xFFFFA000, 0x2000), {}, true},
        {"FirmwareHub", "Intel 82802AA", split256("1.00"), split256("1.01"), {}, {"/CDMI"}},
        {"UniformSector", "AMD 29F040B", split512("1.02"), split512("1.03"), {}, {}},
    };
    // clang-format on
}

// Lets the test framework print a case by its name.
void PrintTo(const ContentCase& c, std::ostream* out) { *out << c.name; }

// Returns an empty string only when sizes and every byte agree. Otherwise it reports the count,
// the span of differing offsets, and the first pair. For example, offsets 3A000h and 3A010h give
// "2 bytes differ from 3A000h to 3A010h".
std::string first_difference(const std::vector<uint8_t>& real, const std::vector<uint8_t>& expected) {
    if (real.size() != expected.size()) return "sizes differ";
    size_t count = 0, first = 0, last = 0;
    for (size_t i = 0; i < real.size(); ++i) {
        if (real[i] == expected[i]) continue;
        if (count++ == 0) first = i;
        last = i;
    }
    if (count == 0) return "";
    char text[160];
    std::snprintf(text, sizeof text, "%zu bytes differ from %05zXh to %05zXh; first: chip %02Xh, expected %02Xh", count,
                  first, last, real[first], expected[first]);
    return text;
}

class UpdateContents : public ::testing::TestWithParam<ContentCase> {};

TEST_P(UpdateContents, ChipHoldsWhatTheLayoutRulesLeave) {
    const ContentCase& c = GetParam();
    std::vector<uint8_t> old_image = rom_bytes(c.old_image);
    mark(old_image, c.chip_marks, 0x11);
    Board board(c.chip, rom_of(old_image));
    UpdateInput input;
    // The model starts from the bytes the board actually holds after creation, not from the image
    // file.
    input.chip = board.chip();
    input.file = rom_bytes(c.new_image);
    mark(input.file, c.file_marks, 0x55);
    // This comes after marking, so it also overwrites any file marks that fall within the top 16
    // KB.
    if (c.keep_old_boot_block) {
        const std::vector<uint8_t> old_file = rom_bytes(c.old_image);
        std::copy(old_file.end() - 0x4000, old_file.end(), input.file.end() - 0x4000);
    }
    input.file_layout = c.layout;
    input.chip_combined = c.chip_combined;
    for (const std::string& option : c.options) {
        input.cdmi = input.cdmi || option == "/CDMI";
        input.cescd = input.cescd || option == "/CESCD";
    }
    // The whole-chip flag is set only for the AT49F002T constant's part.
    input.whole_chip_part = std::string(c.chip) == AT49F002T;
    const std::vector<uint8_t> expected = expected_chip(input);
    // A case whose expected chip equals the starting chip would pass even if the run wrote
    // nothing.
    ASSERT_NE(expected, input.chip) << "the case changes nothing";

    // The marked and patched bytes are written to a new file, so the run sees exactly what the
    // model used.
    std::vector<std::string> arguments = {"/AUTO:" + rom_of(input.file).string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const harness::RunResult run = board.pyreload(arguments);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(first_difference(board.chip(), expected), "") << board.screen();
}

INSTANTIATE_TEST_SUITE_P(Layouts, UpdateContents, ::testing::ValuesIn(content_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The image with its "*BBSN*" record's id, start and end moved to the last
// 16-byte step of the decompression block, where its size pairs no longer fit.
std::vector<uint8_t> with_bbsn_in_last_step(std::vector<uint8_t> image) {
    // The search covers the last 64 KB in 16-byte steps.
    for (size_t at = image.size() - 0x10000; at < image.size(); at += 16) {
        if (std::memcmp(&image[at], "*BBSN*", 6) != 0) continue;
        // This gives the last 16-byte step of the record's 4 KB block. For example, a record at
        // 3B020h moves to 3BFFFh - 15 = 3BFF0h.
        const size_t last_step = (at | 0xFFF) - 15;
        std::copy_n(image.begin() + static_cast<long>(at), 14, image.begin() + static_cast<long>(last_step));
        // Zeroing the old id leaves only the moved copy to be found.
        std::fill_n(image.begin() + static_cast<long>(at), 6, 0);
        return image;
    }
    // Without a record, the test fails and the image comes back unchanged.
    ADD_FAILURE() << "no *BBSN* record";
    return image;
}

TEST(UpdateContentsRecords, ACombinedRecordInTheBlocksLastStepCounts) {
    Board board(SST39SF020, rom(combined256("1.20")));
    UpdateInput input;
    input.chip = board.chip();
    input.file = with_bbsn_in_last_step(rom_bytes(combined256("1.21")));
    // The model is given the same area as for an unmoved record, so the test passes only if the
    // run still reads the moved record.
    input.file_layout = combined_at(0xFFFFA000, 0x2000);
    input.chip_combined = true;
    input.cescd = true;
    const harness::RunResult run = board.pyreload({"/AUTO:" + rom_of(input.file).string(), "/CESCD"});
    ASSERT_EQ(run.exit_code, 0) << board.screen();
    EXPECT_EQ(first_difference(board.chip(), expected_chip(input)), "") << board.screen();
}

}  // namespace
}  // namespace image_test
