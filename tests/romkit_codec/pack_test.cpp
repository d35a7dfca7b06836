// romkit pack judged by independent LZH decoders, and the module it writes.
#include <gtest/gtest.h>

#include "codec_files.h"
#include "romkit/lzh_module.h"
#include "support/harness.h"

using codec_test::find_tool;
using codec_test::input_file;

namespace {

// Labels passed to input_file by the tests that compare romkit with outside tools.
const char* const REFEREE_INPUTS[] = {"text", "code", "ff", "random", "empty"};

// Reads four bytes at at as a little-endian value, the order of every multi-byte header field
// checked here; b must hold at + 4 bytes.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// Every call writes the same packed.lzh, so the bytes returned are those of this run. A failed
// pack is only recorded with EXPECT, and the file is read regardless.
std::vector<uint8_t> pack(const harness::TempDir& dir, const std::filesystem::path& in,
                          std::vector<std::string> options) {
    const std::filesystem::path out = dir / "packed.lzh";
    std::vector<std::string> argv = {"romkit", "pack", in.string(), "-o", out.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    const harness::RunResult r = harness::run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return harness::read_bytes(out);
}

// lhasa and 7-Zip both decode and check the CRC of every member, with the
// method romkit picks and with -lh5- forced even where it does not pay.
TEST(RomkitPack, IndependentDecodersAcceptEveryMember) {
    const std::filesystem::path lhasa = find_tool("lhasa");
    const std::filesystem::path seven = find_tool("7zz");
    if (lhasa.empty() || seven.empty()) GTEST_SKIP() << "lhasa or 7zz is not installed";
    harness::TempDir dir;
    for (const char* label : REFEREE_INPUTS) {
        for (const char* method : {"", "lh5"}) {
            SCOPED_TRACE(std::string(label) + " " + method);
            std::vector<std::string> options;
            // An empty method string leaves the choice of method to romkit.
            if (*method) options = {"--method", method};
            pack(dir, input_file(label).path, options);
            const std::string archive = (dir / "packed.lzh").string();
            const harness::RunResult l = harness::run({lhasa.string(), "t", archive});
            EXPECT_EQ(l.exit_code, 0) << l.out << l.err;
            const harness::RunResult s = harness::run({seven.string(), "t", archive});
            EXPECT_EQ(s.exit_code, 0) << s.out << s.err;
            // Besides the exit code, 7zz's output must contain its all-passed line.
            EXPECT_NE(s.out.find("Everything is Ok"), std::string::npos) << s.out;
        }
    }
}

TEST(RomkitPack, SizeWithinThreePercentOfJlha) {
    const std::filesystem::path jlha = find_tool("jlha");
    if (jlha.empty()) GTEST_SKIP() << "jlha (jlha-utils) is not installed";
    harness::TempDir dir;
    for (const char* label : REFEREE_INPUTS) {
        SCOPED_TRACE(label);
        const std::filesystem::path archive = dir / (std::string(label) + ".lzh");
        const harness::RunResult made =
            harness::run({jlha.string(), "a0q", archive.string(), input_file(label).path.string()});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        // Bytes 7 to 10 are the packed size, so only the compressed data is compared, whatever the
        // header level or name length.
        const uint32_t theirs = le32(harness::read_bytes(archive), 7);
        const uint32_t ours = le32(pack(dir, input_file(label).path, {}), 7);
        // Multiplying in double keeps large sizes from overflowing uint32_t; theirs = 10000 allows
        // ours up to 10300.
        EXPECT_LE(ours * 100.0, theirs * 103.0) << "romkit " << ours << " bytes, jlha " << theirs;
    }
}

TEST(RomkitPack, WritesOneLevelOneModuleAndTheEndByte) {
    harness::TempDir dir;
    const std::vector<uint8_t> data = harness::read_bytes(input_file("code").path);
    const std::vector<uint8_t> a =
        pack(dir, input_file("code").path, {"--name", "ORIGINAL.TMP", "--stamp", "50000000"});
    ASSERT_GT(a.size(), 40u);
    const size_t h = a[0];
    // The header size is 25 bytes plus the name, here 25 + 12 for ORIGINAL.TMP.
    EXPECT_EQ(h, 25u + 12u);
    uint8_t sum = 0;
    for (size_t i = 2; i < h + 2; i++) sum = static_cast<uint8_t>(sum + a[i]);
    EXPECT_EQ(a[1], sum);
    EXPECT_EQ(std::string(a.begin() + 2, a.begin() + 7), "-lh5-");
    EXPECT_EQ(le32(a, 11), data.size());
    EXPECT_EQ(std::vector<uint8_t>(a.begin() + 15, a.begin() + 19), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x50}));
    EXPECT_EQ(a[20], 1);
    EXPECT_EQ(std::string(a.begin() + 22, a.begin() + 22 + a[21]), "ORIGINAL.TMP");
    // The CRC-16 of the uncompressed input sits in the two bytes just before the extended-header
    // size at h.
    EXPECT_EQ(a[h - 3] | a[h - 2] << 8, romkit::crc16(data));
    EXPECT_EQ(a[h] | a[h + 1] << 8, 0) << "no extended headers";
    // The file is h + 2 header bytes, then le32(a, 7) data bytes, then one end byte.
    EXPECT_EQ(h + 2 + le32(a, 7) + 1, a.size()) << "data right behind the header, then one end byte";
    EXPECT_EQ(a.back(), 0);
}

TEST(RomkitPack, StoresWhatDoesNotShrink) {
    harness::TempDir dir;
    struct Case {
        const char* label;
        std::vector<std::string> options;
        const char* method;
    };
    // Without --method, data that would not shrink is stored. A method given explicitly is used as
    // given, even on random data.
    const Case cases[] = {
        {"random", {}, "-lh0-"},
        {"empty", {}, "-lh0-"},
        {"text", {}, "-lh5-"},
        {"text", {"--method", "lh0"}, "-lh0-"},
        {"random", {"--method", "lh5"}, "-lh5-"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> a = pack(dir, input_file(c.label).path, c.options);
        ASSERT_GT(a.size(), 7u);
        EXPECT_EQ(std::string(a.begin() + 2, a.begin() + 7), c.method) << c.label;
    }
}

TEST(RomkitPack, BadUsageExitsWithTwo) {
    harness::TempDir dir;
    const std::string in = input_file("text").path.string();
    const std::string out = (dir / "x.lzh").string();
    const std::vector<std::vector<std::string>> cases = {
        {"romkit", "pack", in},
        {"romkit", "pack", in, "-o"},
        {"romkit", "pack", in, "-o", out, "--method", "lh6"},
        {"romkit", "pack", in, "-o", out, "--stamp", "1G"},
        {"romkit", "pack", in, "-o", out, "--stamp", "123456789"},
        {"romkit", "pack", in, "-o", out, "--name", std::string(231, 'N')},
        {"romkit", "pack", in, "-o", out, "--level", "2"},
        {"romkit", "unpack", in},
        {"romkit", "extract", in, "-o", out},
        {"romkit", "extract", in, "12x", "-o", out},
    };
    for (const auto& argv : cases) {
        const harness::RunResult r = harness::run(argv);
        // Usage errors exit with 2, unlike the data errors elsewhere, which exit with 1.
        EXPECT_EQ(r.exit_code, 2) << argv.back();
        EXPECT_FALSE(r.err.empty());
    }
    // None of the refused commands may create the output file.
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
