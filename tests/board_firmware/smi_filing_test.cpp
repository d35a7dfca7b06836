// The SMI handler's block transfer and its filing of DMI blocks into the
// combined DMI/ESCD area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "board/smi_handler.h"
#include "board_fixture.h"
#include "romkit/image_build.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Tests the SMI handler's block upload, in which command C4h takes one double word from EBX for
// the address in ESI and C5h files the collected block, returning a status in AL. transfer() plays
// the uploading program. read_back(), dmi_pages() and escd_pages() inspect the combined area as 32
// pages of 256 bytes, and dmi_block() builds blocks the handler accepts. The parameterised suites
// repeat the filing checks under both page orders and the refusal checks for each malformed block;
// every refusal must leave the chip byte for byte as it was. The last test sends the same commands
// through port B2h on a RigBoard.
constexpr uint32_t AREA = 0x3A000;  // FFFFA000h on a 256 KB chip
// 32 pages of 256 bytes span 8 KB, FFFFA000h through FFFFBFFFh, the default span combined() sets.
constexpr uint32_t PAGES = 32;

// The area always ends at FFFFBFFFh. Tests vary the start, which sets the area's size, and whether
// ESCD pages come before DMI pages.
romkit::ImageDesc combined(uint32_t start = 0xFFFFA000, bool escd_first = false) {
    romkit::ImageDesc desc;
    desc.combined = true;
    desc.combined_start = start;
    desc.combined_end = 0xFFFFBFFF;
    desc.escd_first = escd_first;
    return desc;
}

// A block the firmware takes: signature, used length, good checksum.
Bytes dmi_block(uint16_t used) {
    // `used` must be at least 12, since offsets 10 and 11 are written. The used length is stored
    // at offsets 4 and 10, and byte 7 is FFh.
    Bytes block(used, 0);
    block[0] = 'A', block[1] = 'D', block[2] = 'F', block[3] = 'D';
    block[4] = uint8_t(used), block[5] = uint8_t(used >> 8), block[7] = 0xFF;
    block[10] = uint8_t(used), block[11] = uint8_t(used >> 8);
    // Filler that differs by position (i * 7, truncated to a byte), so a misplaced byte changes
    // the read-back.
    for (uint32_t i = 12; i < used; ++i) block[i] = uint8_t(i * 7);
    uint8_t sum = 0;
    for (uint8_t b : block) sum = uint8_t(sum + b);
    // Makes all bytes sum to zero modulo 256. If the other bytes sum to 1234h, the low byte is 34h
    // and byte 6 becomes CCh.
    block[6] = uint8_t(-sum);
    return block;
}

// Sends the block as the program does and returns AL after C5h.
uint8_t transfer(board::SmiHandler& smi, const Bytes& block, Bytes& chip, std::string& note) {
    // Rounds up to whole double words, so 600 bytes give 150 and 249 give 63. The last one is
    // padded with zero bytes.
    const uint32_t dwords = (uint32_t(block.size()) + 3) / 4;
    for (uint32_t i = 0; i < dwords; ++i) {
        FirmwareRegs regs;
        for (uint32_t k = 0; k < 4; ++k) {
            // Little-endian packing: byte k of the double word goes to bits 8k through 8k+7 of
            // EBX.
            if (4 * i + k < block.size()) regs.ebx |= uint32_t(block[4 * i + k]) << (8 * k);
        }
        // Each double word is addressed at 40000h plus its byte offset in the block.
        regs.esi = 0x40000 + 4 * i;
        EXPECT_EQ(smi.command(0xC4, regs, chip, note), 0xC4);
    }
    // AL is 80h for a filed block; the refusal tests expect 81h to 84h.
    return smi.command(0xC5, FirmwareRegs{}, chip, note);
}

// The DMI block as the program reads it back out of the pages.
Bytes read_back(const Bytes& chip) {
    for (uint32_t page = 0; page < PAGES; ++page) {
        const uint32_t at = AREA + page * 256;
        // Type byte 4 marks a DMI page and 3 an ESCD page. The first DMI page found starts the
        // block.
        if (chip[at] != 4) continue;
        Bytes block;
        // The first page's byte 4 gives the page count. The pages are read as consecutive from
        // there.
        for (uint32_t k = 0; k < chip[at + 4]; ++k) {
            const uint32_t p = at + k * 256;
            // Byte 1 of each page is its data count, and the data starts at byte 8, leaving at
            // most 248 bytes per page.
            block.insert(block.end(), chip.begin() + p + 8, chip.begin() + p + 8 + chip[p + 1]);
        }
        return block;
    }
    // No DMI page, so empty.
    return {};
}

// The area's pages of type DMI, wherever they stand.
std::vector<uint32_t> dmi_pages(const Bytes& chip) {
    std::vector<uint32_t> pages;
    for (uint32_t page = 0; page < PAGES; ++page) {
        if (chip[AREA + page * 256] == 4) pages.push_back(page);
    }
    return pages;
}

// Whole ESCD pages concatenated in area order, so comparing before and after shows that they were
// neither changed nor moved.
Bytes escd_pages(const Bytes& chip) {
    Bytes pages;
    for (uint32_t page = 0; page < PAGES; ++page) {
        const uint32_t at = AREA + page * 256;
        if (chip[at] == 3) pages.insert(pages.end(), chip.begin() + at, chip.begin() + at + 256);
    }
    return pages;
}

class SmiFiling : public testing::TestWithParam<bool> {};

TEST_P(SmiFiling, AValidBlockIsFiledAndTheEscdPagesKept) {
    Bytes chip = romkit::build_image(combined(0xFFFFA000, GetParam()));
    const Bytes escd = escd_pages(chip);
    ASSERT_FALSE(escd.empty());
    ASSERT_FALSE(read_back(chip).empty());
    const Bytes before = chip;
    board::SmiHandler smi;
    std::string note;
    // 12 bytes need one page, 248 fill exactly one, 249 spill into a second, 600 take 248 + 248 +
    // 104 in three, and 4096 need 17, since 16 × 248 = 3968 leaves 128.
    for (uint16_t used : {uint16_t(600), uint16_t(12), uint16_t(248), uint16_t(249), uint16_t(4096)}) {
        SCOPED_TRACE(used);
        const Bytes block = dmi_block(used);
        EXPECT_EQ(transfer(smi, block, chip, note), 0x80) << note;
        EXPECT_EQ(read_back(chip), block);
        EXPECT_EQ(escd_pages(chip), escd);
        // Nothing outside the area moves.
        EXPECT_TRUE(std::equal(chip.begin(), chip.begin() + AREA, before.begin()));
        // The bytes after the area are unchanged too.
        EXPECT_TRUE(std::equal(chip.begin() + AREA + PAGES * 256, chip.end(), before.begin() + AREA + PAGES * 256));
    }
    EXPECT_NE(note.find("DMI block of 4096 bytes filed into 17 pages"), std::string::npos) << note;
}

// A smaller block filed over a larger one frees every page of the larger
// one that it does not take again; a stale page would be filed into later.
TEST_P(SmiFiling, ASmallerBlockLeavesOneDmiPage) {
    Bytes chip = romkit::build_image(combined(0xFFFFA000, GetParam()));
    board::SmiHandler smi;
    std::string note;
    ASSERT_EQ(transfer(smi, dmi_block(600), chip, note), 0x80) << note;
    const std::vector<uint32_t> large = dmi_pages(chip);
    ASSERT_EQ(large.size(), 3u);
    // The earlier 600-byte block took three pages, while 12 bytes need one.
    ASSERT_EQ(transfer(smi, dmi_block(12), chip, note), 0x80) << note;
    const std::vector<uint32_t> dmi = dmi_pages(chip);
    ASSERT_EQ(dmi.size(), 1u);
    EXPECT_EQ(read_back(chip), dmi_block(12));
    for (const uint32_t page : large) {
        if (page == dmi[0]) continue;
        // A freed page must read as erased FFh throughout.
        EXPECT_TRUE(std::all_of(chip.begin() + AREA + page * 256, chip.begin() + AREA + (page + 1) * 256,
                                [](uint8_t b) { return b == 0xFF; }))
            << "page " << page;
    }
}

// Runs each filing test once with DMI pages first and once with ESCD pages first, naming them by
// layout.
INSTANTIATE_TEST_SUITE_P(Layouts, SmiFiling, testing::Bool(),
                         [](const auto& info) { return info.param ? "escd_first" : "dmi_first"; });

TEST(SmiFiling, TheFirstPageCarriesThePageCountAndEachPageItsDataCount) {
    Bytes chip = romkit::build_image(combined());
    board::SmiHandler smi;
    std::string note;
    ASSERT_EQ(transfer(smi, dmi_block(600), chip, note), 0x80);
    // PAGES marks "not found yet"; the loop stops at the first DMI page.
    uint32_t first = PAGES;
    for (uint32_t page = 0; page < PAGES && first == PAGES; ++page) {
        if (chip[AREA + page * 256] == 4) first = page;
    }
    // At least three pages must remain from the first DMI page, for the checks below.
    ASSERT_LT(first, PAGES - 2);
    const uint32_t at = AREA + first * 256;
    EXPECT_EQ(chip[at + 4], 3);
    EXPECT_EQ(chip[at + 1], 248);
    EXPECT_EQ(chip[at + 256 + 1], 248);
    // 248 + 248 + 104 = 600, the block's length.
    EXPECT_EQ(chip[at + 512 + 1], 104);
    // The third page still has type 4, so the block's pages are consecutive.
    EXPECT_EQ(chip[at + 512], 4);
}

// One malformed case: its name for the test suffix, the AL expected after C5h, and a function that
// builds its block.
struct Refusal {
    const char* name;
    uint8_t al;
    Bytes (*block)();
};

class SmiRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(SmiRefusals, AMalformedBlockChangesNothing) {
    Bytes chip = romkit::build_image(combined());
    const Bytes before = chip;
    board::SmiHandler smi;
    std::string note;
    const uint8_t al = transfer(smi, GetParam().block(), chip, note);
    EXPECT_EQ(al, GetParam().al) << note;
    // Every refusal code keeps the top bit that the success code 80h also has.
    EXPECT_EQ(al & 0x80, 0x80);
    EXPECT_TRUE(chip == before);
    // The handler starts afresh: the next good block is filed.
    EXPECT_EQ(transfer(smi, dmi_block(40), chip, note), 0x80) << note;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SmiRefusals,
    testing::Values(Refusal{"no_signature", 0x81, [] { auto b = dmi_block(40); b[0] = 'X'; return b; }},
                    Refusal{"bad_checksum", 0x82, [] { auto b = dmi_block(40); b[6] ^= 1; return b; }},
                    Refusal{"length_below_header", 0x84, [] {
                        // Eight bytes with used length 8 and a good checksum, so only the length
                        // can be refused.
                        Bytes b = {'A', 'D', 'F', 'D', 8, 0, 0, 0};
                        uint8_t sum = 0;
                        for (uint8_t x : b) sum = uint8_t(sum + x);
                        b[6] = uint8_t(-sum);
                        return b;
                    }},
                    Refusal{"fewer_bytes_than_used_length", 0x84, [] {
                        auto b = dmi_block(40);
                        // The used length still says 40, but only 20 bytes are sent.
                        b.resize(20);
                        return b;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(SmiRefusals, ADoubleWordOutsideTheBlockSpoilsIt) {
    Bytes chip = romkit::build_image(combined());
    const Bytes before = chip;
    board::SmiHandler smi;
    std::string note;
    FirmwareRegs stray;
    // Lies past the 4096 bytes that start at 40000h. After it, even a good block is refused with
    // 84h.
    stray.esi = 0x40000 + 4096;
    smi.command(0xC4, stray, chip, note);
    EXPECT_EQ(transfer(smi, dmi_block(40), chip, note), 0x84);
    EXPECT_TRUE(chip == before);
}

TEST(SmiRefusals, ABlockTooLargeForTheFreePagesDoesNotFit) {
    // A 4 KB area: 16 pages, some of them ESCD, cannot take 17 pages of DMI.
    Bytes chip = romkit::build_image(combined(0xFFFFB000));
    const Bytes before = chip;
    board::SmiHandler smi;
    std::string note;
    EXPECT_EQ(transfer(smi, dmi_block(4096), chip, note), 0x83) << note;
    EXPECT_TRUE(chip == before);
}

TEST(SmiRefusals, AnImageWithoutACombinedAreaTakesNoBlock) {
    Bytes chip = romkit::build_image(romkit::ImageDesc{});
    const Bytes before = chip;
    board::SmiHandler smi;
    std::string note;
    // Without a combined area, the handler answers 83h, the same code as for a block that does not
    // fit.
    EXPECT_EQ(transfer(smi, dmi_block(40), chip, note), 0x83) << note;
    EXPECT_TRUE(chip == before);
}

TEST(SmiPort, OnTheBoardTheFilingReachesFlashBinAndTheRecord) {
    firmware_test::RigBoard board(combined());
    const Bytes block = dmi_block(12);
    std::vector<std::string> steps;
    // The 12-byte block is exactly three double words.
    for (uint32_t i = 0; i < 3; ++i) {
        char step[48];
        const uint32_t dword =
            block[4 * i] | block[4 * i + 1] << 8 | block[4 * i + 2] << 16 | uint32_t(block[4 * i + 3]) << 24;
        // Step fields: port, command, then the EBX and ESI values in hex.
        std::snprintf(step, sizeof step, "smi:B2:C4:%X:%X", dword, 0x40000 + 4 * i);
        steps.push_back(step);
    }
    steps.push_back("smi:B2:C5:0:0");
    // A port other than B2h reaches no handler: AL keeps the value written.
    steps.push_back("smi:B3:C5:0:0");
    // Each double word echoes C4, the filing answers 80, and the B3h step returns the C5 written.
    EXPECT_EQ(board.lines(steps), (std::vector<std::string>{"C4", "C4", "C4", "80", "C5"}));
    EXPECT_EQ(read_back(board.flash()), block);
    EXPECT_NE(board.last_run().find("SMI: DMI block of 12 bytes filed into 1 pages"), std::string::npos)
        << board.last_run();
}

}  // namespace
