// romkit extract: a module inside an image, read the way the flash utility
// reads it.
#include <gtest/gtest.h>

#include "codec_files.h"
#include "romkit/lzh_module.h"
#include "support/harness.h"

namespace {

class RomkitExtract : public testing::Test {
protected:
    void SetUp() override {
        text_ = harness::read_bytes(codec_test::input_file("text").path);
        // resize pads with zeros or truncates, so text_ is exactly 60000 bytes, and that is what
        // extracting at 0x6000 must give back.
        text_.resize(60000);
        std::vector<uint8_t> ff(40000, 0xFF);
        // The image is 128 KB of 0xFF, so any byte not covered by a module reads as erased flash.
        image_.assign(0x20000, 0xFF);
        const std::vector<uint8_t> first = romkit::make_module(ff, "FF.BIN", 0);
        const std::vector<uint8_t> main = romkit::make_module(text_, "MAIN.BIN", 0x50000000);
        std::copy(first.begin(), first.end(), image_.begin());
        // Both modules must fit: the first below 0x6000 and the second before 0x20000, or the
        // copies overlap or run past the image.
        std::copy(main.begin(), main.end(), image_.begin() + 0x6000);
        harness::write_bytes(dir_ / "image.rom", image_);
    }

    harness::RunResult extract(const std::string& offset) {
        // Deleting the old output first makes the existence checks after each call reflect only
        // the run just made.
        std::filesystem::remove(dir_ / "out.bin");
        return harness::run(
            {"romkit", "extract", (dir_ / "image.rom").string(), offset, "-o", (dir_ / "out.bin").string()});
    }

    harness::TempDir dir_;
    std::vector<uint8_t> text_;
    std::vector<uint8_t> image_;
};

TEST_F(RomkitExtract, OffsetInEveryNotation) {
    // All three spell the same offset, since 0x6000 = 24576.
    for (const char* offset : {"0x6000", "6000h", "24576"}) {
        const harness::RunResult r = extract(offset);
        ASSERT_EQ(r.exit_code, 0) << offset << r.err;
        EXPECT_EQ(harness::read_bytes(dir_ / "out.bin"), text_) << offset;
    }
    ASSERT_EQ(extract("0").exit_code, 0);
    EXPECT_EQ(harness::read_bytes(dir_ / "out.bin"), std::vector<uint8_t>(40000, 0xFF));
}

TEST_F(RomkitExtract, RefusesWhereThereIsNoWholeModule) {
    // None of these is the start of a module: 0x6001 is one byte into the main header and 0x20000
    // is the end of the image.
    for (const char* offset : {"0x5000", "0x6001", "0x20000"}) {
        const harness::RunResult r = extract(offset);
        EXPECT_EQ(r.exit_code, 1) << offset;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out.bin")) << offset;
    }
    // Keeping only 200 bytes of the main module leaves its header readable but its data cut short.
    const std::vector<uint8_t> cut(image_.begin(), image_.begin() + 0x6000 + 200);
    harness::write_bytes(dir_ / "image.rom", cut);
    EXPECT_EQ(extract("0x6000").exit_code, 1);
}

// The utility never compares the CRC: extract hands the data out and warns.
TEST_F(RomkitExtract, WrongCrcWarnsButExtracts) {
    // h is the header-size byte, and h - 3 is the low byte of the stored CRC-16. The header
    // checksum is then recomputed over bytes 2 to h + 1, so the CRC is the only thing wrong.
    const size_t h = image_[0x6000];
    image_[0x6000 + h - 3] ^= 0xFF;
    uint8_t sum = 0;
    for (size_t i = 2; i < h + 2; i++) sum = static_cast<uint8_t>(sum + image_[0x6000 + i]);
    image_[0x6000 + 1] = sum;
    harness::write_bytes(dir_ / "image.rom", image_);
    const harness::RunResult r = extract("0x6000");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::read_bytes(dir_ / "out.bin"), text_);
    EXPECT_NE(r.err.find("CRC-16 mismatch"), std::string::npos) << r.err;
}

}  // namespace
