// romkit's image reader on damaged input: it says what it sees and never
// reads outside the image (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image_bytes.h"
#include "romkit/image_report.h"
#include "romkit/info_print.h"
#include "romkit/romkit.h"
#include "support/harness.h"

namespace {

using namespace image_bytes;

// Runs the image reader and its formatter directly, without starting the romkit program.
std::string report_text(const std::vector<uint8_t>& image) {
    return romkit::format_image_report(romkit::read_image_report(image));
}

// Every prefix of the sample, from empty up to one byte short, must still give a report that
// states its size. Noise from a fixed seed must report that there is no main module and that the
// area map is unknown.
TEST(InfoReader, CutImagesAndNoise) {
    auto rom = romkit::sample_image(0x40000);
    for (size_t size : {size_t(0), size_t(1), size_t(30), size_t(0x1FA6), size_t(0x4000), size_t(0xE000),
                        size_t(0x10000), size_t(0x3FFFF)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> cut(rom.begin(), rom.begin() + size);
        EXPECT_NE(report_text(cut).find("size: " + std::to_string(size)), std::string::npos);
    }
    std::mt19937 gen(7);
    std::vector<uint8_t> noise(0x40000);
    for (auto& b : noise) b = uint8_t(gen());
    std::string text = report_text(noise);
    EXPECT_NE(text.find("main module: none"), std::string::npos);
    EXPECT_NE(text.find("area map: unknown"), std::string::npos);
}

TEST(InfoReader, ModuleCutByTheEndAndAHeaderWithABadChecksum) {
    auto rom = romkit::sample_image(0x40000);
    // XOR with 55h changes the header checksum byte, while the header's fields stay readable.
    rom[1] ^= 0x55;
    std::string text = report_text(rom);
    // The module's line still shows every header field it could read: packed 57669, original
    // 131072, and stamp 50000000h. It adds that the header checksum is wrong and that the module
    // was not decoded.
    EXPECT_NE(text.find("module 00000h: \"-lh5-\" packed 57669 original 131072 stamp 50000000h level 1 name "
                        "\"system.bin\" header checksum wrong, not decoded"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("main module: 00000h, does not decode"), std::string::npos);

    std::vector<uint8_t> cut(romkit::sample_image(0x40000));
    cut.resize(0x8000);
    // Cutting the image at 8000h leaves less than the 57669 packed bytes the header claims.
    EXPECT_NE(report_text(cut).find("data run past the image end"), std::string::npos);
}

TEST(InfoReader, ChecksumRangeStatus) {
    auto rom = romkit::sample_image(0x40000);
    // Bytes 7-10 hold the packed size, 57669 = 0000E145h. Setting byte 9 to 2 makes it 0002E145h =
    // 188741.
    rom[9] = 0x02;  // compressed size now beyond 128 KB
    EXPECT_NE(report_text(rom).find("compressed checksum: range of"), std::string::npos);
    std::vector<uint8_t> cut(romkit::sample_image(0x40000));
    // At 2000h bytes the image stops before the end of the packed data, and that range is what the
    // checksum covers.
    cut.resize(0x2000);
    EXPECT_NE(report_text(cut).find("compressed checksum: file ends inside the range"), std::string::npos);
}

// One malformed DMI block, the exact problem text the reader must give for it, and how many items
// it may still return.
struct BlockCase {
    const char* name;
    std::vector<uint8_t> block;
    const char* problem;
    size_t items;
};

// Each block starts with the "ADFD" signature, and its used length is the little-endian word at
// bytes 4-5. In the first case that word is 0FFFh = 4095, while the block is only 12 bytes.
TEST(InfoReader, MalformedDmiBlocksStayInside) {
    const BlockCase cases[] = {
        {"used length beyond the block",
         {'A', 'D', 'F', 'D', 0xFF, 0x0F, 0, 0xFF, 0, 0, 12, 0},
         "used length beyond the block",
         0},
        {"no end entry", {'A', 'D', 'F', 'D', 8, 0, 0, 0xFF, 1, 1, 12, 0}, "index without an end entry", 0},
        {"string without its end",
         {'A', 'D', 'F', 'D', 16, 0, 0, 0xFF, 1, 1, 12, 0, 'x', 'y', 'z', 'w'},
         "string without its end",
         0},
        {"item offset outside",
         {'A', 'D', 'F', 'D', 20, 0, 0, 0xFF, 1, 1, 0xF0, 0x0F, 0, 0, 20, 0, 'a', 0, 0, 0},
         "item outside the block",
         0},
        {"binary item running backwards",
         {'A', 'D', 'F', 'D', 20, 0, 0, 0xFF, 1, 0x88, 18, 0, 0, 0, 16, 0, 0, 0, 0, 0},
         "item outside the block",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = romkit::read_dmi_block(c.block);
        // The signature is still recognized. Only the contents are rejected, and in these cases no
        // items are returned.
        EXPECT_TRUE(r.signature);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_EQ(r.items.size(), c.items);
    }
}

TEST(InfoReader, CombinedAreaOutsideTheImage) {
    // Builds an image whose DMI and ESCD share one combined area.
    auto rom = build_rom("areas = combined\ncombined_start = FFFFA000h\ncombined_end = FFFFBFFFh\n");
    ASSERT_EQ(rom.size(), 0x40000u);
    // For a 256 KB image, 40000h-7000h+60h gives 39060h.
    size_t bbsn = rom.size() - 0x7000 + 0x60;
    ASSERT_TRUE(text_at(rom, bbsn, "*BBSN*"));
    rom[bbsn + 9] = 0xF0;  // start far below the image
    std::string text = report_text(rom);
    // With the combined area's start moved far below the image, the reader must report that there
    // is no DMI block and give the reason, not read outside the image.
    EXPECT_NE(text.find("dmi block: none (DMI area outside the image)"), std::string::npos) << text;
}

// A read error (here: the input is a directory) is a message and exit 1,
// never an exception out of the stream.
TEST(RomkitInput, UnreadableInputIsRefusedByEveryCommand) {
    // Every listed command is given a directory as its input. Each must exit with 1 and print
    // exactly its own "cannot read" line. No output file may appear.
    harness::TempDir temp;
    const std::string dir = temp.path().string();
    const std::string out = (temp / "out").string();
    const struct {
        std::vector<std::string> argv;
        std::string err;
    } cases[] = {
        {{"romkit", "info", dir}, "romkit info: cannot read " + dir + "\n"},
        {{"romkit", "build", dir, "-o", out}, "romkit build: cannot read " + dir + "\n"},
        {{"romkit", "pack", dir, "-o", out}, "romkit pack: cannot read " + dir + "\n"},
        {{"romkit", "unpack", dir, "-o", out}, "romkit unpack: cannot read " + dir + "\n"},
        {{"romkit", "extract", dir, "0", "-o", out}, "romkit extract: cannot read " + dir + "\n"},
    };
    for (const auto& c : cases) {
        auto r = harness::run(c.argv);
        EXPECT_EQ(r.exit_code, 1) << c.argv[1];
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
