// Every sample image shows, through `romkit info`, what its description asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_bytes.h"
#include "romkit/romkit.h"
#include "support/harness.h"

namespace {

// One sample image and lines its info output must contain.
struct SampleCase {
    const char* name;
    std::vector<std::string> lines;  // each must appear as a whole line
};

// The expected lines are taken as exact text, including the column spacing of the dmi lines.
const SampleCase SAMPLES[] = {
    {"board128",
     {"size: 131072 (20000h)", "main module: 00000h, decoded", "main model: \"VB-430TX\"",
      "compressed checksum: stored 4Eh, sum 4Eh, ok",
      "area map: dmi FFFFB000h length 1000h, escd FFFFA000h length 1000h, boot block FFFFC000h length 4000h",
      "dmi 0102h: system product           /DPS:  \"VB-430TX\"",
      "dmi 0104h: system serial number     /DSS:  \"VB430-000042\"", "main bios: version 1.05, date 02/10/1998",
      "format: BIOS image, 128 KB, 2 modules", "boot block model: \"VB-430TX\"", "size code: 59h (128 KB)"}},
    {"board256",
     {"size: 262144 (40000h)", "main model: \"VB-440LX\"", "*BBSN*: none",
      "area map: dmi FFFFB000h length 1000h, escd FFFFA000h length 1000h, boot block FFFFC000h length 4000h",
      "dmi block: DMI area, used 157, checksum ok, 9 items",
      "dmi 0001h: type 00h string 1        /T0001: \"Vorn Systems\"",
      "dmi 0188h: system UUID              /DUS:  33221100-5544-7766-8899-AABBCCDDEEFF", "size code: 5Ah (256 KB)",
      "main hook: F000:C400 version 0101h open F000:C420 length 25 close F000:C440 length 25, copied",
      "main smi port: 00B2h (RSDP F000:C460, RSDT 000FC474h, FACP entry 1 at 000FC4C4h)"}},
    {"board256-new",
     {"size: 262144 (40000h)", "main model: \"VB-440LX\"",
      "dmi 0002h: type 00h string 2        /T0002: \"VB-440LX BIOS 1.01\"",
      "dmi 0103h: system version           /DVS:  \"1.1\"", "main bios: version 1.01, date 11/02/1999",
      "size code: 5Ah (256 KB)"}},
    {"other256",
     {"main model: \"VB-460BX\"", "dmi 0188h: system UUID              /DUS:  6A4C0E8F-2D1B-4F3E-5061-728394A5B6C7",
      "boot block model: \"VB-460BX\""}},
    {"combined256",
     {"main model: \"VB-470ZX\"", "*BBSN*: +060h",
      "area map: combined FFFFA000h length 2000h, boot block FFFFC000h length 4000h",
      "dmi block: combined area, page 0, 1 pages, used 120, checksum ok, 7 items",
      "dmi 0103h: system version           /DVS:  \"Rev. C\""}},
    {"board512",
     {"format: BIOS image, 512 KB, 4 modules", "size: 524288 (80000h)", "main module: 20000h, decoded",
      "main model: \"VB-810FW\"", "size code: 5Bh (512 KB)"}},
    {"board1m",
     {"size: 1048576 (100000h)", "main module: 00000h, decoded", "main model: \"VB-820FH\"",
      "area map: combined FFFFA000h length 2000h, boot block FFFFC000h length 4000h",
      "dmi 0102h: system product           /DPS:  \"VB-820FH\"", "format: BIOS image, 1 MB, 5 modules",
      "main bios: version 1.00, date 09/09/2001"}},
};

std::filesystem::path sample(const std::string& name) { return harness::build_path("samples/" + name + ".rom"); }

// Runs romkit info on a sample, expects exit 0, and returns stdout.
std::string info(const std::string& name) {
    auto r = harness::run({"romkit", "info", sample(name).string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

// A leading "\n" is added to the output so that a match on the first line also has a newline
// before it. Each expected line must then appear between two newlines.
TEST(Samples, InfoShowsWhatTheDescriptionAsked) {
    for (const auto& c : SAMPLES) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(std::filesystem::exists(sample(c.name))) << "build the samples target first";
        std::string out = "\n" + info(c.name);
        for (const auto& line : c.lines)
            EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << out;
        // Every module's header checksum and CRC hold.
        EXPECT_EQ(out.find("wrong"), std::string::npos) << out;
    }
}

TEST(Samples, ModulesAreCheckedByAnIndependentLzhReader) {
    // The image up to the main module's end, followed by an end byte, is a one-member archive.
    harness::TempDir dir;
    auto rom = harness::read_bytes(sample("board256"));
    auto m = image_bytes::main_header(rom);
    ASSERT_TRUE(m);
    // The archive member's length is 2, plus the header length byte at the module's start, plus
    // the packed size stored at bytes 7-10. For board256 the packed size is 57669.
    size_t length = 2 + rom[*m] + image_bytes::u32(rom, *m + 7);
    std::vector<uint8_t> archive(rom.begin() + *m, rom.begin() + *m + length);
    // A single zero byte after the member ends the archive.
    archive.push_back(0);
    harness::write_bytes(dir / "main.lzh", archive);
    // lhasa's "t" tests the member, and exit 0 means it decoded and its check held.
    auto r = harness::run({"/usr/bin/lhasa", "t", (dir / "main.lzh").string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

// board256 and board256-new must have the same model, NUL-terminated at 1ECE0h in both decoded
// BIOSes. Their decoded BIOSes must differ, and so must their 16 KB boot blocks.
TEST(Samples, NewerVersionKeepsTheModelAndChangesMainModuleAndBootBlock) {
    auto old_rom = harness::read_bytes(sample("board256"));
    auto new_rom = harness::read_bytes(sample("board256-new"));
    std::vector<uint8_t> old_bios, new_bios;
    ASSERT_TRUE(romkit::decode_main_bios(old_rom, old_bios));
    ASSERT_TRUE(romkit::decode_main_bios(new_rom, new_bios));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&old_bios[0x1ECE0])), "VB-440LX");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&new_bios[0x1ECE0])), "VB-440LX");
    EXPECT_NE(old_bios, new_bios);
    EXPECT_FALSE(std::equal(old_rom.end() - 0x4000, old_rom.end(), new_rom.end() - 0x4000));
    // Both boot blocks carry the model too, for a board that boots from them alone.
    EXPECT_TRUE(image_bytes::text_at(new_rom, new_rom.size() - 0x4000 + 0x2CE0, std::string("VB-440LX\0", 9)));
}

// The boot block is the image's last 4000h bytes. md5sum prints the 32-character hex digest first,
// and info must print that same digest.
TEST(Samples, BootBlockDigestAgreesWithMd5sum) {
    harness::TempDir dir;
    auto rom = harness::read_bytes(sample("other256"));
    harness::write_bytes(dir / "boot.bin", std::vector<uint8_t>(rom.end() - 0x4000, rom.end()));
    auto md5 = harness::run({"/usr/bin/md5sum", (dir / "boot.bin").string()});
    ASSERT_EQ(md5.exit_code, 0);
    EXPECT_NE(info("other256").find("boot block md5: " + md5.out.substr(0, 32) + "\n"), std::string::npos);
}

// The board256 sample file must be byte for byte the image sample_image builds at 256 KB.
TEST(Samples, DefaultBoardSampleIsTheBuiltInImage) {
    EXPECT_EQ(harness::read_bytes(sample("board256")), romkit::sample_image(0x40000));
}

// The size code sits 1FA7h bytes below the top of the image, with 59h to 5Ch for 128 KB to 1 MB.
// For 256 KB that is offset 3E059h, and it holds 5Ah.
TEST(Samples, SizeCodeByteSitsBelowTheTop) {
    const std::pair<const char*, uint8_t> cases[] = {
        {"board128", 0x59}, {"board256", 0x5A}, {"board512", 0x5B}, {"board1m", 0x5C}};
    for (auto [name, code] : cases) {
        auto rom = harness::read_bytes(sample(name));
        EXPECT_EQ(rom.at(rom.size() - 0x1FA7), code) << name;
    }
}

}  // namespace
