// romkit unpack against members written by independent LZH software.
#include <gtest/gtest.h>

#include "codec_files.h"
#include "lh5/lh5_core.h"
#include "romkit/lzh_module.h"
#include "support/harness.h"

using codec_test::find_tool;
using codec_test::input_file;

namespace {

// jlha writes level-1 members with an extended header and level-2 members
// with several; all must come back byte for byte.
TEST(JlhaMembers, UnpackByteExact) {
    // find_tool returns an empty path when the program is absent, and the test is then skipped
    // rather than failed.
    const std::filesystem::path jlha = find_tool("jlha");
    if (jlha.empty()) GTEST_SKIP() << "jlha (jlha-utils) is not installed";
    harness::TempDir dir;
    for (const char* label : {"text", "code", "big"}) {
        const codec_test::InputFile& in = input_file(label);
        const std::vector<uint8_t> original = harness::read_bytes(in.path);
        for (int level : {0, 1, 2}) {
            SCOPED_TRACE(std::string(label) + " level " + std::to_string(level));
            const std::filesystem::path archive = dir / (std::string(label) + std::to_string(level) + ".lzh");
            const harness::RunResult made =
                harness::run({jlha.string(), "a" + std::to_string(level) + "q", archive.string(), in.path.string()});
            // The level digit in the command is checked below against byte 20 of the header jlha
            // wrote.
            ASSERT_EQ(made.exit_code, 0) << made.err;
            const std::vector<uint8_t> bytes = harness::read_bytes(archive);
            // Byte 20 is the header level and bytes 2 to 6 the method, so at least that much of a
            // header must exist.
            ASSERT_GT(bytes.size(), 27u);
            ASSERT_EQ(bytes[20], level);
            ASSERT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 7), "-lh5-");
            if (level == 1) {
                // For level 1, the two bytes at h and h + 1 hold the size of the next extended
                // header, which is zero when there is none.
                const size_t h = bytes[0];
                EXPECT_NE(bytes[h] | bytes[h + 1] << 8, 0) << "the level-1 member should carry an extended header";
            }

            const std::filesystem::path out = dir / "out.bin";
            // The same out.bin is reused for every input and level, and each run overwrites it.
            const harness::RunResult r = harness::run({"romkit", "unpack", archive.string(), "-o", out.string()});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_TRUE(harness::read_bytes(out) == original);
        }
    }
}

// An -lh4- member: romkit's coding of a text under 4 KB never reaches
// farther back than a 4 KB window, which lhasa confirms.
TEST(JlhaMembers, MethodFourUnpacks) {
    const std::filesystem::path lhasa = find_tool("lhasa");
    if (lhasa.empty()) GTEST_SKIP() << "lhasa is not installed";
    harness::TempDir dir;
    std::vector<uint8_t> text = harness::read_bytes(input_file("text").path);
    text.resize(4000);
    std::vector<uint8_t> member = romkit::make_module(text, "small.txt", 0x50000000, romkit::Method::lh5);
    // Bytes 2 to 6 are "-lh5-", so byte 5 is the method digit. Changing it to '4' breaks the
    // header checksum, hence the sum recomputed over bytes 2 to h + 1.
    member[5] = '4';
    uint8_t sum = 0;
    for (size_t i = 2; i < member[0] + 2u; i++) sum = static_cast<uint8_t>(sum + member[i]);
    member[1] = sum;
    // A zero header-size byte after the member ends the archive.
    member.push_back(0);
    harness::write_bytes(dir / "lh4.lzh", member);

    // lhasa t decodes the member and checks its CRC, so its exit code confirms the -lh4- member
    // before romkit is tried on it.
    const harness::RunResult referee = harness::run({lhasa.string(), "t", (dir / "lh4.lzh").string()});
    ASSERT_EQ(referee.exit_code, 0) << referee.out << referee.err;
    const harness::RunResult r =
        harness::run({"romkit", "unpack", (dir / "lh4.lzh").string(), "-o", (dir / "out.bin").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::read_bytes(dir / "out.bin"), text);
}

// Stored, the data is wrong; packed, the header's CRC-16 is, so the whole
// member over many chunks has been written before the mismatch shows.
TEST(JlhaMembers, UnpackRefusesCrcMismatch) {
    harness::TempDir dir;
    struct Case {
        const char* label;
        const char* method;
        bool flip_data;
    };
    // text is stored with -lh0-, so one of its data bytes is altered directly. big is packed with
    // -lh5-, and its stored CRC-16 is altered instead.
    const Case cases[] = {{"text", "lh0", true}, {"big", "lh5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const std::filesystem::path in = input_file(c.label).path;
        ASSERT_EQ(harness::run({"romkit", "pack", in.string(), "-o", (dir / "a.lzh").string(), "--method", c.method})
                      .exit_code,
                  0);
        std::vector<uint8_t> archive = harness::read_bytes(dir / "a.lzh");
        const size_t h = archive[0];
        if (c.flip_data) {
            // h + 2 is where the data begins, so the byte 1000 into the data is flipped; the input
            // must be longer than that.
            archive[h + 2u + 1000] ^= 0x20;
        } else {
            // This is the low CRC-16 byte; the header checksum is recomputed after it so that only
            // the CRC disagrees with the data.
            archive[h - 3] ^= 0x01;
            uint8_t sum = 0;
            for (size_t i = 2; i < h + 2u; i++) sum = static_cast<uint8_t>(sum + archive[i]);
            archive[1] = sum;
        }
        harness::write_bytes(dir / "a.lzh", archive);

        const harness::RunResult r =
            harness::run({"romkit", "unpack", (dir / "a.lzh").string(), "-o", (dir / "out.bin").string()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("CRC-16 mismatch"), std::string::npos) << r.err;
        // Even after the whole member has been written out, the mismatch must leave no output file
        // behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
    }
}

TEST(JlhaMembers, UnpackRefusesWhatItCannotRead) {
    harness::TempDir dir;
    const std::filesystem::path in = input_file("code").path;
    ASSERT_EQ(harness::run({"romkit", "pack", in.string(), "-o", (dir / "a.lzh").string()}).exit_code, 0);
    const std::vector<uint8_t> good = harness::read_bytes(dir / "a.lzh");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> method = good;
    // Method -lh6- with a correct header checksum, so the method itself is what gets refused.
    method[5] = '6';
    uint8_t sum = 0;
    for (size_t i = 2; i < method[0] + 2u; i++) sum = static_cast<uint8_t>(sum + method[i]);
    method[1] = sum;
    std::vector<uint8_t> checksum = good;
    // Only the checksum byte changes, so the sum over bytes 2 to h + 1 no longer matches it.
    checksum[1] ^= 1;
    // A header that claims 3 GB of output from a few bytes is refused before anything is allocated.
    std::vector<uint8_t> huge = good;
    // Bytes 11 to 14 hold the original size little-endian: 00 00 00 B0 gives 0xB0000000 =
    // 2952790016, the number the error message must quote.
    huge[11] = 0x00, huge[12] = 0x00, huge[13] = 0x00, huge[14] = 0xB0;
    sum = 0;
    for (size_t i = 2; i < huge[0] + 2u; i++) sum = static_cast<uint8_t>(sum + huge[i]);
    huge[1] = sum;
    // Dropping the last 100 bytes removes the end byte and 99 data bytes. {0} is an archive whose
    // first header-size byte is already the end mark.
    const Case cases[] = {
        {"method -lh6-", method},      {"original size of 2952790016 bytes", huge},
        {"header checksum", checksum}, {"data cut off", std::vector<uint8_t>(good.begin(), good.end() - 100)},
        {"end of archive first", {0}},
    };
    for (const Case& c : cases) {
        harness::write_bytes(dir / "b.lzh", c.bytes);
        const harness::RunResult r =
            harness::run({"romkit", "unpack", (dir / "b.lzh").string(), "-o", (dir / "out.bin").string()});
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bin")) << c.what;
        // Only the size case has its message checked, since its label doubles as the expected
        // text.
        if (std::string(c.what).starts_with("original size")) {
            EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
        }
    }
}

}  // namespace
