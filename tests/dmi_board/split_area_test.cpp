/*
 * Tests how the program rewrites the DMI and ESCD areas of a 256 KB board image. The SplitArea
 * fixture loads the sample board and keeps its chip in before. Each test runs the program with DMI
 * options, then compares the whole chip with before, with only the expected area bytes replaced,
 * so a stray write outside the areas also fails. Expected DMI areas are built from Item lists with
 * block_of and read back with items_of, so outcomes are stated as items in order. board.rows()
 * gives the screen lines the run printed. A test that programs a changed chip must refresh before
 * or compare against its own copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "dmi_board_kit.h"

namespace dmi_board {
namespace {

// board256: DMI area at FFFFB000h, ESCD area at FFFFA000h, 1000h bytes each.
constexpr size_t DMI_AREA = 0x3B000;
// Offsets are the addresses less the start of the 256 KB image at FFFC0000h, e.g. FFFFB000h −
// FFFC0000h = 3B000h.
constexpr size_t ESCD_AREA = 0x3A000;
constexpr size_t AREA_LENGTH = 0x1000;

// First screen row of every run on this board; a refused update prints only this row.
const std::string CHIP_LINE = "Flash Memory: SST SST39SF020";
// Rows of a run that rewrites the DMI area; 3BFFF is the area's last byte (3B000h + 1000h − 1).
const std::vector<std::string> DMI_AREA_WRITTEN = {CHIP_LINE, "   Block Erasing -- Done", "   Programming   -- 3BFFF",
                                                   "   Flashed Successfully"};

// Bytes 00h, 11h, 22h … FFh (11h × 15 = FFh), the value of the UUID item 0188h in the sample
// items.
Bytes uuid_bytes() {
    Bytes bytes;
    for (int i = 0; i < 16; ++i) bytes.push_back(uint8_t(0x11 * i));
    return bytes;
}

// The items of samples/board256.ini, in id order.
std::vector<Item> sample_items() {
    // Item 0188h holds raw bytes rather than a text value, so it is built as {id, bytes} instead
    // of with text().
    return {text(0x0001, "Vorn Systems"), text(0x0002, "VB-440LX BIOS 1.00"),
            text(0x0101, "Vorn Systems"), text(0x0102, "VB-440LX"),
            text(0x0103, "1.0"),          text(0x0104, "VB440-000001"),
            {0x0188, uuid_bytes()},       text(0x0201, "Vorn Systems"),
            text(0x0202, "VB-440LX")};
}

// Overwrites each item with a matching id in its place; an id not in the list adds nothing, so
// tests add new ids with insert or push_back.
void replace(std::vector<Item>& items, const Item& item) {
    for (Item& i : items)
        if (i.id == item.id) i = item;
}

class SplitArea : public ::testing::Test {
protected:
    // board is declared before before, and members are built in declaration order, so before reads
    // a board that already exists.
    Board board{harness::build_path("samples/board256.rom")};
    Bytes before = board.chip();

    // Runs pyreload; it must end normally without a word on standard error.
    harness::RunResult run(const std::vector<std::string>& options) {
        // Only exit code 0 and an empty standard error are required; refusals the program prints
        // on standard output still pass here, so tests check result.out themselves.
        harness::RunResult result = board.pyreload(options);
        EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "");
        return result;
    }

    // The chip as it was, with the DMI area holding `dmi` and the ESCD area `escd` where given.
    Bytes chip_with(const Bytes& dmi, const Bytes& escd = {}) const {
        Bytes chip = before;
        put(chip, DMI_AREA, dmi);
        put(chip, ESCD_AREA, escd);
        return chip;
    }

    // Byte 7 of the block header as the board holds it; tests pass it to block_of so a rebuilt
    // block keeps it.
    uint8_t reserved() const { return before[DMI_AREA + 7]; }
};

TEST_F(SplitArea, UpdateReplacesInPlaceAndAddsNewItemsInIdOrder) {
    // The second /DPS wins, so 0102h ends as "Hello again"; /dsm shows options are taken in any
    // case.
    run({"/DPS:Hello", "/DO2:second oem", "/dsm:SN-9", "/T0003:chassis", "/DPS:Hello again"});
    std::vector<Item> expected = sample_items();
    replace(expected, text(0x0102, "Hello again"));
    // 0003h is below 0101h, so it goes at index 2, after 0001h and 0002h; 0204h and 0B02h are
    // above every sample id, so they are appended.
    expected.insert(expected.begin() + 2, text(0x0003, "chassis"));
    expected.push_back(text(0x0204, "SN-9"));
    expected.push_back(text(0x0B02, "second oem"));
    const Bytes after = board.chip();
    EXPECT_EQ(items_of(slice(after, DMI_AREA, AREA_LENGTH)), expected);
    // The whole chip must match, so nothing outside the DMI area moved and the ESCD area kept its
    // bytes.
    EXPECT_EQ(after, chip_with(block_of(expected, reserved())));
    // No reinitialize row: the existing block format is kept.
    EXPECT_EQ(board.rows(), DMI_AREA_WRITTEN);
}

// New items go in front of the first block item with a greater id; block items keep their order.
// The block shrinks here, so FFh must follow its new end.
TEST_F(SplitArea, NewItemsMergeIntoAnUnsortedBlock) {
    const std::string long_name = "Maker with a name much longer than the new one";
    // Items are out of id order on purpose, with 5Ah as the reserved byte.
    board.program(chip_with(block_of({text(0x0201, "Board"), text(0x0101, long_name), text(0x0B01, "oem")}, 0x5A)));
    // The baseline is refreshed so chip_with starts from the block just programmed.
    before = board.chip();
    run({"/DMS:New maker", "/DPS:Product"});
    // Trace: 0102h goes before 0201h, the first item with a greater id, so to the front; 0101h
    // keeps its slot but its long name becomes "New maker", shrinking the block.
    const Bytes expected = block_of(
        {text(0x0102, "Product"), text(0x0201, "Board"), text(0x0101, "New maker"), text(0x0B01, "oem")}, 0x5A);
    EXPECT_EQ(board.chip(), chip_with(expected));
}

TEST_F(SplitArea, ErasedAreaIsReinitialized) {
    Board erased(rom("size = 256K\ndmi = erased\n"));
    Bytes chip = erased.chip();
    // Precondition: the whole DMI area reads FFh before the run.
    ASSERT_EQ(slice(chip, DMI_AREA, AREA_LENGTH), Bytes(AREA_LENGTH, 0xFF));
    harness::RunResult result = erased.pyreload({"/DMS:Maker"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    // The expected block holds only the new item, since an erased area had none to keep.
    put(chip, DMI_AREA, block_of({text(0x0101, "Maker")}));
    EXPECT_EQ(erased.chip(), chip);
    // An erased area adds the reinitialize row before the erase and program rows.
    EXPECT_EQ(erased.rows(),
              (std::vector<std::string>{CHIP_LINE, "   Reinitialize DMI Data Format", "   Block Erasing -- Done",
                                        "   Programming   -- 3BFFF", "   Flashed Successfully"}));
}

// The update comes after programming: it works on the block the DMI area then holds,
// the board's own, or the ROM file's with /CDMI.
TEST_F(SplitArea, UpdateAfterProgrammingARomFile) {
    // With /AUTO the file is programmed first; without /CDMI the board's DMI block is carried over
    // and updated, with /CDMI the file's block is.
    const std::filesystem::path file = harness::build_path("samples/board256-new.rom");
    const Bytes file_bytes = harness::read_bytes(file);
    std::vector<Item> file_items = {text(0x0001, "Vorn Systems"), text(0x0002, "VB-440LX BIOS 1.01"),
                                    text(0x0101, "Vorn Systems"), text(0x0102, "Hello"),
                                    text(0x0103, "1.1"),          text(0x0104, "VB440-000001"),
                                    {0x0188, uuid_bytes()}};
    // The board's own items, as they look after /DPS:Hello.
    std::vector<Item> board_items = sample_items();
    replace(board_items, text(0x0102, "Hello"));
    struct Case {
        std::vector<std::string> options;
        Bytes dmi;
    };
    const std::vector<Case> cases = {
        {{"/DPS:Hello"}, block_of(board_items, reserved())},
        {{"/CDMI", "/DPS:Hello"}, block_of(file_items, file_bytes[DMI_AREA + 7])},
    };
    for (const Case& c : cases) {
        // The chip is restored each pass so the /CDMI case does not start from the first case's
        // result.
        board.program(before);
        std::vector<std::string> options = c.options;
        options.push_back("/AUTO:" + file.string());
        run(options);
        Bytes expected = file_bytes;
        put(expected, DMI_AREA, c.dmi);
        // In both cases the ESCD area keeps the board's bytes, not the file's.
        put(expected, ESCD_AREA, slice(before, ESCD_AREA, AREA_LENGTH));
        const std::string what = ::testing::PrintToString(c.options);
        // Items are compared first, so a failure shows which item differs before the bulk byte
        // comparison.
        EXPECT_EQ(items_of(slice(board.chip(), DMI_AREA, AREA_LENGTH)), items_of(c.dmi)) << what;
        EXPECT_EQ(board.chip(), expected) << what;
        const std::vector<std::string> rows = board.rows();
        // Only the last three rows are checked; what comes before them is not compared.
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
                  (std::vector<std::string>{"   Block Erasing -- Done", "   Programming   -- 3BFFF",
                                            "   Flashed Successfully"}))
            << what;
    }
}

TEST_F(SplitArea, ClearsWithoutRomFile) {
    const Bytes empty_block = {0x41, 0x44, 0x46, 0x44, 0x0C, 0x00, 0xDA, 0xFF, 0x00, 0x00, 0x0C, 0x00};
    // Expected area after a clear: the twelve-byte empty block, then FFh to the end of the 1000h
    // bytes.
    Bytes cleared(AREA_LENGTH, 0xFF);
    put(cleared, 0, empty_block);
    const Bytes escd = slice(before, ESCD_AREA, AREA_LENGTH);
    const Bytes erased(AREA_LENGTH, 0xFF);
    struct Case {
        std::vector<std::string> options;
        Bytes dmi;
        Bytes escd;
    };
    // Without a ROM file, /IDMI and /CDMI both leave the empty block, and /CESCD turns the ESCD
    // area to FFh while the DMI area keeps its bytes.
    const std::vector<Case> cases = {
        {{"/IDMI"}, cleared, escd},
        {{"/CDMI"}, cleared, escd},
        {{"/CESCD"}, slice(before, DMI_AREA, AREA_LENGTH), erased},
        {{"/CESCD", "/CDMI"}, cleared, erased},
        // The clear comes first, so only the new value is left.
        {{"/DMS:Maker", "/IDMI"}, block_of({text(0x0101, "Maker")}), escd},
    };
    for (const Case& c : cases) {
        // Restored each pass so each case starts from the sample chip.
        board.program(before);
        run(c.options);
        const Bytes after = board.chip();
        const std::string what = ::testing::PrintToString(c.options);
        EXPECT_EQ(slice(after, DMI_AREA, AREA_LENGTH), c.dmi) << what;
        EXPECT_EQ(slice(after, ESCD_AREA, AREA_LENGTH), c.escd) << what;
        // The whole-chip check makes sure no bytes outside the two areas changed.
        EXPECT_EQ(after, chip_with(c.dmi, c.escd)) << what;
    }
}

// A block that cannot be read safely or rebuilt within 4096 bytes is left as it is.
TEST_F(SplitArea, RefusedUpdatesLeaveTheChipAlone) {
    Bytes offset_outside = block_of({text(0x0101, "Maker")});
    // Bytes 10 and 11 of the block are overwritten; the run must call the block damaged.
    offset_outside[10] = 0x00;
    offset_outside[11] = 0x20;
    Bytes no_string_end = block_of({text(0x0101, "Maker")});
    // From byte 16 to the block's end every byte is 'm', so no zero byte follows there.
    std::fill(no_string_end.begin() + 16, no_string_end.end(), 'm');
    std::vector<Item> hundred_and_one;
    // 101 empty items, ids 0C01h to 0C65h (0C01h + 100); the count is refused although the block
    // stays small.
    for (uint16_t i = 0; i < 101; ++i) hundred_and_one.push_back(text(uint16_t(0x0C01 + i), ""));
    std::vector<Item> nearly_full;
    // Eight values of 495 characters, ids 0B01h to 0B08h, 3960 characters in all; a 100-character
    // /DO9 value pushes the rebuild past 4096 bytes.
    for (uint16_t i = 1; i <= 8; ++i) nearly_full.push_back(text(uint16_t(0x0B00 + i), std::string(495, 'f')));
    struct Case {
        const char* what;
        Bytes block;
        std::string option;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"offset outside", offset_outside, "/DPS:x", "The original DMI data is damaged; use /IDMI to clear it.\n"},
        {"string without end", no_string_end, "/DPS:x", "The original DMI data is damaged; use /IDMI to clear it.\n"},
        {"101 items", block_of(hundred_and_one), "/DPS:x", "The original DMI nodes is too excessive.\n"},
        {"outgrows the block", block_of(nearly_full), "/DO9:" + std::string(100, 'n'),
         "The DMI data do not fit in the DMI block.\n"},
    };
    for (const Case& c : cases) {
        const Bytes chip = chip_with(c.block);
        board.program(chip);
        // Refusals end with exit 0 and no standard error, which run() requires.
        harness::RunResult result = run({c.option});
        EXPECT_TRUE(result.out.starts_with(c.message)) << c.what << '\n' << result.out;
        // Nothing is written: chip unchanged and only the chip row shown.
        EXPECT_EQ(board.chip(), chip) << c.what;
        EXPECT_EQ(board.rows(), std::vector<std::string>{CHIP_LINE}) << c.what;
    }
}

TEST_F(SplitArea, TwentyOneNewIdsEndTheRunBeforeAnyWrite) {
    std::vector<std::string> options;
    for (int i = 1; i <= 21; ++i) {
        char option[16];
        // %02X gives /T0C01 to /T0C15, 21 being 15h.
        std::snprintf(option, sizeof option, "/T0C%02X:v", i);
        options.push_back(option);
    }
    // board.pyreload is called directly rather than run(), because exit 76 is expected.
    harness::RunResult result = board.pyreload(options);
    EXPECT_EQ(result.exit_code, 76);
    EXPECT_TRUE(result.out.starts_with("Insert excessive DMI nodes.\nVelmora ACPI BIOS PYRELOAD")) << result.out;
    // The run ends while reading options, so the chip is untouched.
    EXPECT_EQ(board.chip(), before);
}

// The seed's UUID takes the place of the old one: version 1, variant 10, the
// clock's time, and a node folded from the MD5 of the first ten bytes and the seed.
TEST_F(SplitArea, UuidFromSeedReplacesTheUuidItem) {
    const std::string seed = "board seven";
    // The bounds are taken around the run, the later one a second ahead, and use the same scale
    // and offset, so the UUID's time must fall between them.
    const uint64_t earliest = uint64_t(std::time(nullptr)) * 10000000ULL + 0x01B21DD213814000ULL;
    run({"/UUID:" + seed});
    const uint64_t latest = uint64_t(std::time(nullptr) + 1) * 10000000ULL + 0x01B21DD213814000ULL;
    const Bytes area = slice(board.chip(), DMI_AREA, AREA_LENGTH);
    std::vector<Item> items = items_of(area);
    // Still nine items; the UUID stays at index 6, its id order position.
    ASSERT_EQ(items.size(), 9u);
    const Bytes uuid = items[6].value;
    ASSERT_EQ(items[6].id, 0x0188);
    ASSERT_EQ(uuid.size(), 16u);
    std::vector<Item> expected = sample_items();
    replace(expected, {0x0188, uuid});
    EXPECT_EQ(area, block_of(expected, reserved()));

    // High nibble of byte 7 is the version, 1.
    EXPECT_EQ(uuid[7] >> 4, 1);
    // Top two bits of byte 8 are the variant, binary 10.
    EXPECT_EQ(uuid[8] & 0xC0, 0x80);
    // Rebuilds the 60-bit time: bytes 0 to 6 as the low 56 bits, lowest first, and the low nibble
    // of byte 7 as the top four.
    uint64_t t = uint64_t(uuid[7] & 0x0F) << 56;
    for (int i = 0; i < 7; ++i) t |= uint64_t(uuid[i]) << (8 * i);
    EXPECT_GE(t, earliest);
    EXPECT_LT(t, latest);

    // MD5 input: the UUID's first ten bytes, then the seed's characters.
    Bytes message(10 + seed.size());
    std::copy(uuid.begin(), uuid.begin() + 10, message.begin());
    std::copy(seed.begin(), seed.end(), message.begin() + 10);
    harness::write_bytes(board.file("message.bin"), message);
    harness::RunResult md5 = harness::run({"/usr/bin/md5sum", board.file("message.bin").string()});
    ASSERT_EQ(md5.exit_code, 0);
    Bytes node(6, 0);
    // md5sum prints the digest as hex first; its 16 bytes are folded into 6 by XOR, byte j into
    // node[j % 6], so node[0] gets bytes 0, 6 and 12.
    for (int j = 0; j < 16; ++j) node[j % 6] ^= uint8_t(std::stoul(md5.out.substr(2 * j, 2), nullptr, 16));
    // The node's top bit is set after folding.
    node[0] |= 0x80;
    EXPECT_EQ(Bytes(uuid.begin() + 10, uuid.end()), node);
}

TEST_F(SplitArea, ResponseFileValuesKeepTrailingBlanks) {
    // Leading blanks are dropped, trailing ones kept, and the # line is not applied: no 0B02h item
    // appears.
    harness::write_text(board.file("dmi.rsp"), "/DMS:Maker  \n   /DO1:oem words \n# /DO2:comment\n");
    run({"@" + board.file("dmi.rsp").string()});
    std::vector<Item> expected = sample_items();
    replace(expected, text(0x0101, "Maker  "));
    expected.push_back(text(0x0B01, "oem words "));
    EXPECT_EQ(board.chip(), chip_with(block_of(expected, reserved())));
    EXPECT_EQ(board.rows(), DMI_AREA_WRITTEN);
}

// A 256-byte DMI area, on a part written in pages that fit it, bounds the
// rebuilt block: filled to its last byte it is written, one byte more is
// refused; the chip behind the area keeps its bytes.
TEST(ShortSplitArea, BlockMustFitTheArea) {
    // The settings give a DMI area of 100h bytes holding a single item, 0101h.
    Board board(rom("size = 256K\ndmi_length = 100h\ndmi.0101 = Maker\n"), "SST 29EE020");
    Bytes chip = board.chip();
    // The 256 bytes just past the short area are filled with 5Ah, so a write spilling past it
    // shows.
    std::fill(chip.begin() + long(DMI_AREA + 0x100), chip.begin() + long(DMI_AREA + 0x200), 0x5A);
    board.program(chip);
    const uint8_t reserved = chip[DMI_AREA + 7];
    // 8 header bytes, 5 index entries, "Maker" and three values of 73 characters: 256 bytes.
    const std::string full(73, 'v');
    // One more character in the last value makes 257 bytes, which is refused with exit 0.
    harness::RunResult refused = board.pyreload({"/DO1:" + full, "/DO2:" + full, "/DO3:" + full + "v"});
    EXPECT_EQ(refused.exit_code, 0) << refused.err;
    EXPECT_TRUE(refused.out.starts_with("The DMI data do not fit in the DMI block.\n")) << refused.out;
    EXPECT_EQ(board.chip(), chip);

    harness::RunResult written = board.pyreload({"/DO1:" + full, "/DO2:" + full, "/DO3:" + full});
    EXPECT_EQ(written.exit_code, 0) << written.err;
    // The expected block fills the whole 256-byte area.
    put(chip, DMI_AREA,
        block_of({text(0x0101, "Maker"), text(0x0B01, full), text(0x0B02, full), text(0x0B03, full)}, reserved, 0x100));
    EXPECT_EQ(board.chip(), chip);
}

// 36 KB areas at FFFF0000h: a DMI area that long does not fit the 32 KB work
// buffer and is left alone; an ESCD area that long is erased all over.
TEST(LongSplitArea, DmiIsRefusedEscdIsErased) {
    // FFFF0000h − FFFC0000h = 30000h; 9000h bytes is 36 KB.
    constexpr size_t LONG_AREA = 0x30000;
    constexpr size_t LONG_LENGTH = 0x9000;
    Board long_dmi(rom("size = 256K\ndmi_page = FFF0h\ndmi_length = 9000h\n"));
    const Bytes chip = long_dmi.chip();
    harness::RunResult result = long_dmi.pyreload({"/DMS:Maker", "/IDMI"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The message appears twice for this run with /DMS and /IDMI, and the chip is unchanged.
    EXPECT_TRUE(
        result.out.starts_with("The DMI area is larger than 32 KB; it is left unchanged.\n"
                               "The DMI area is larger than 32 KB; it is left unchanged.\n"))
        << result.out;
    EXPECT_EQ(long_dmi.chip(), chip);

    Board long_escd(rom("size = 256K\nescd_page = FFF0h\nescd_length = 9000h\n"));
    Bytes expected = long_escd.chip();
    // Data in the area's last 4 KB, which lies past the first 32 KB.
    std::fill(expected.begin() + long(LONG_AREA + 0x8000), expected.begin() + long(LONG_AREA + LONG_LENGTH), 0x5A);
    long_escd.program(expected);
    result = long_escd.pyreload({"/CESCD"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The whole 9000h bytes are FFh after /CESCD, the last 4 KB included.
    std::fill(expected.begin() + long(LONG_AREA), expected.begin() + long(LONG_AREA + LONG_LENGTH), 0xFF);
    EXPECT_EQ(long_escd.chip(), expected);
}

}  // namespace
}  // namespace dmi_board
