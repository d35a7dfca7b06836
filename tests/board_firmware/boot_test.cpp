// Boot: the main module into the shadow, the boot-block fallback, the ACPI
// copy at the top of RAM and CMOS defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "board/acpi_tables.h"
#include "board_fixture.h"
#include "romkit/romkit.h"

namespace {

using firmware_test::RigBoard;
using Bytes = std::vector<uint8_t>;

// Sample holds the part name vboard is given, the image size in bytes and the model the image is
// built with.
struct Sample {
    const char* part;
    uint32_t size;
    const char* model;
};

class BootSamples : public testing::TestWithParam<Sample> {};

TEST_P(BootSamples, TheMainModuleIsDecodedIntoTheShadow) {
    romkit::ImageDesc desc;
    desc.size = GetParam().size;
    desc.model = GetParam().model;
    RigBoard board(desc, GetParam().part);
    const std::string account = board.boot_account();
    // rfind(text, 0) == 0 is a prefix test: the boot account must start with this text.
    EXPECT_EQ(account.rfind(std::string("from the main module, model \"") + GetParam().model + "\"", 0), 0u) << account;
    Bytes bios;
    ASSERT_TRUE(romkit::decode_main_bios(board.image(), bios));
    Bytes shadow = board.shadow();
    // Boot points the RSDP at the RAM copy and adds the SMBIOS table; everything else is the decoded BIOS.
    const auto rsdp = board::find_rsdp(shadow);
    ASSERT_TRUE(rsdp);
    // The RSDP is 20 bytes. Copying the decoded BIOS's RSDP back over the repointed one lets the
    // whole shadow be compared with the BIOS.
    std::copy_n(bios.begin() + (*rsdp - 0xE0000), 20, shadow.begin() + (*rsdp - 0xE0000));
    ASSERT_TRUE(firmware_test::undo_smbios(shadow, bios));
    EXPECT_TRUE(shadow == bios);
    const auto show = board.vboard({"show", "DIR"});
    EXPECT_NE(show.out.find(GetParam().model), std::string::npos) << show.out;
}

INSTANTIATE_TEST_SUITE_P(Parts, BootSamples,
                         testing::Values(Sample{"BF:07", 0x20000, "VB-130"},
                                         Sample{"SST SST39SF020", 0x40000, "VB-440LX"},
                                         Sample{"Intel 82802AB", 0x80000, "VB-810FW"},
                                         Sample{"Intel 82802AC", 0x100000, "VB-820FH"}),
                         [](const auto& info) { return std::to_string(info.param.size / 1024) + "K"; });

// The part each sample's size goes on.
std::string part_for(size_t size) {
    // Each size maps to the same part as in the BootSamples cases; any size not listed falls to
    // the 82802AC.
    switch (size) {
    case 0x20000: return "BF:07";
    case 0x40000: return "SST SST39SF020";
    case 0x80000: return "Intel 82802AB";
    default: return "Intel 82802AC";
    }
}

TEST(Boot, EverySampleImageBootsFromItsMainModule) {
    // Each .ini under the sources names a sample's model, and the ROM with the same stem is read
    // from the build tree.
    const auto samples = std::filesystem::directory_iterator(harness::source_path("samples"));
    int booted = 0;
    for (const auto& entry : samples) {
        if (entry.path().extension() != ".ini") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::string model;
        for (const auto& line : firmware_test::split_lines(harness::read_text(entry.path()))) {
            // "model = " is 8 characters long, so substr(8) is the value; a later model line
            // overrides an earlier one.
            if (line.rfind("model = ", 0) == 0) model = line.substr(8);
        }
        const Bytes image =
            harness::read_bytes(harness::build_path("samples/" + entry.path().stem().string() + ".rom"));
        RigBoard board(image, part_for(image.size()));
        EXPECT_EQ(board.boot_account().rfind("from the main module, model \"" + model + "\"", 0), 0u)
            << board.boot_account();
        const auto show = board.vboard({"show", "DIR"});
        EXPECT_NE(show.out.find("\"" + model + "\""), std::string::npos) << show.out;
        ++booted;
    }
    // The directory must hold at least four sample images.
    EXPECT_GE(booted, 4);
}

// The main module of the default sample image, and the byte behind it that sums it.
struct MainModule {
    uint32_t at;
    uint32_t range;
};

MainModule main_module_of(const Bytes& image) {
    const uint32_t at = 0;  // the 256 KB sample keeps its main module at the start
    // Bytes 7 to 10 hold a little-endian 32-bit length. The summed range is the header length byte
    // at offset 0 plus that length plus 3, and the checksum byte sits just past the range, at at +
    // range.
    const uint32_t packed = image[at + 7] | image[at + 8] << 8 | image[at + 9] << 16 | uint32_t(image[at + 10]) << 24;
    return {at, image[at] + packed + 3};
}

void restore_sums(Bytes& image, const MainModule& m) {
    uint8_t header = 0;
    // The header sum covers image[at] bytes from offset 2 and is stored at offset 1. It is fixed
    // first because offset 1 lies inside the range the whole-module sum then covers.
    for (uint32_t i = 0; i < image[m.at]; ++i) header = uint8_t(header + image[m.at + 2 + i]);
    image[m.at + 1] = header;
    uint8_t sum = 0;
    for (uint32_t i = 0; i < m.range; ++i) sum = uint8_t(sum + image[m.at + i]);
    image[m.at + m.range] = sum;
}

struct MainFault {
    const char* reason;
    void (*spoil)(Bytes& image, const MainModule& m);
};

const MainFault MAIN_FAULTS[] = {
    {"no main BIOS module", [](Bytes& image, const MainModule& m) { image[m.at + 3] = 'X'; }},
    {"main module header checksum wrong", [](Bytes& image, const MainModule& m) { image[m.at + 1] ^= 0xFF; }},
    {"main BIOS checksum byte wrong", [](Bytes& image, const MainModule& m) { image[m.at + m.range] ^= 0x01; }},
    {"main BIOS checksum byte wrong", [](Bytes& image, const MainModule& m) { image[m.at + m.range / 2] ^= 0x10; }},
    // Sums made good again: only the CRC-16 of the decoded BIOS can tell.
    {"main BIOS CRC-16 wrong",
     [](Bytes& image, const MainModule& m) {
         // The CRC-16 sits at offset 22 plus the length byte at offset 21. After the CRC is
         // flipped, both sums are recomputed, so only the CRC check can find the fault.
         const uint32_t crc_at = m.at + 22 + image[m.at + 21];
         image[crc_at] ^= 0x5A;
         restore_sums(image, m);
     }},
};

// vboard show's report with each long field on one line again.
std::string unfolded(std::string report) {
    // vboard show folds a long field onto a new line indented by 10 spaces; each newline and its
    // 10 spaces (11 characters) become one space.
    for (size_t at; (at = report.find("\n          ")) != std::string::npos;) report.replace(at, 11, " ");
    return report;
}

TEST(Boot, AMainBiosThatFailsItsChecksBootsInRecoveryAndTheProgramRestoresIt) {
    for (const MainFault& fault : MAIN_FAULTS) {
        SCOPED_TRACE(fault.reason);
        RigBoard board;
        Bytes image = board.image();
        fault.spoil(image, main_module_of(image));
        // "../damaged.rom" puts the file beside the board directory, inside the same temporary
        // directory.
        harness::write_bytes(board.path("../damaged.rom"), image);
        ASSERT_EQ(board.vboard({"program", "DIR", board.path("../damaged.rom")}).exit_code, 0);
        const auto reset = board.vboard({"reset", "DIR"});
        ASSERT_EQ(reset.exit_code, 0) << reset.err;
        const std::string expected =
            std::string("recovery: ") + fault.reason + ", from the boot block, model \"VB-440LX\"";
        EXPECT_EQ(board.boot_account().rfind(expected, 0), 0u) << board.boot_account();
        EXPECT_NE(unfolded(board.vboard({"show", "DIR"}).out).find("boot      " + expected), std::string::npos);

        // The boot block carries its own ACPI tables; boot pointed its RSDP at RAM.
        Bytes shadow = board.shadow();
        const auto rsdp = board::find_rsdp(shadow);
        ASSERT_TRUE(rsdp);
        // In recovery the RSDP came from the boot block at the end of the image, and the image's
        // end sits at 100000h. A physical address p is therefore 100000h - p bytes before
        // image.end(); an RSDP at FE000h, for example, is 2000h bytes before it.
        std::copy_n(image.end() - (0x100000 - *rsdp), 20, shadow.begin() + (*rsdp - 0xE0000));
        // Outside the boot block the recovery shadow is all FFh, so the SMBIOS bytes are put back
        // against an all-FFh copy.
        ASSERT_TRUE(firmware_test::undo_smbios(shadow, Bytes(shadow.size(), 0xFF)));
        // Only the top 16 KB (4000h bytes), the boot block, is loaded; everything below it stays
        // FFh.
        EXPECT_TRUE(std::equal(shadow.end() - 0x4000, shadow.end(), image.end() - 0x4000));
        EXPECT_TRUE(std::all_of(shadow.begin(), shadow.end() - 0x4000, [](uint8_t b) { return b == 0xFF; }));

        // From recovery the program runs and rewrites the chip; the next boot is normal again.
        harness::write_bytes(board.path("../good.rom"), board.image());
        // The program runs in /AUTO mode with the good image, on the board left in recovery.
        const auto rerun =
            harness::run({"pyreload", "/AUTO:" + board.path("../good.rom")}, {{"PYRELOAD_BOARD", board.path("")}});
        EXPECT_EQ(rerun.exit_code, 0) << rerun.out << rerun.err;
        EXPECT_EQ(board.flash(), board.image());
        ASSERT_EQ(board.vboard({"reset", "DIR"}).exit_code, 0);
        // After the rewrite the next reset boots from the main module again and prints the default
        // image's date.
        EXPECT_EQ(board.boot_account().rfind("from the main module, model \"VB-440LX\", BIOS date 06/15/99", 0), 0u)
            << board.boot_account();
    }
}

// DeadCase holds a description, a spoil that may use a second image, and the reason boot must
// print.
struct DeadCase {
    const char* what;
    void (*spoil)(Bytes& image, const Bytes& other);
    const char* reason;
};

// A boot block half old, half new, as a cut in the middle of its write leaves it.
const DeadCase DEAD_CASES[] = {
    {"erased", [](Bytes& image, const Bytes&) { std::fill(image.end() - 0x4000, image.end(), 0xFF); },
     "boot block erased"},
    {"programmed up to the reset vector",
     [](Bytes& image, const Bytes&) { std::fill(image.end() - 0x10, image.end(), 0xFF); },
     "boot block without its reset vector (erased or partly programmed)"},
    {"first sectors of another version",
     [](Bytes& image, const Bytes& other) {
         // The first 8 KB of the other version's 16 KB boot block replace this image's first 8 KB,
         // leaving the upper half as it was; the test expects the boot block's CRC-16 to reject
         // the mix.
         std::copy(other.end() - 0x4000, other.end() - 0x2000, image.end() - 0x4000);
     },
     "boot block damaged (CRC-16 wrong, partly programmed or overwritten)"},
};

TEST(Boot, ABoardWithoutALiveBootBlockIsDeadUntilAnExternalProgrammerRewritesIt) {
    romkit::ImageDesc newer;
    newer.version = "1.01";
    const Bytes other = romkit::build_image(newer);
    for (const DeadCase& c : DEAD_CASES) {
        SCOPED_TRACE(c.what);
        RigBoard board;
        Bytes image = board.image();
        c.spoil(image, other);
        harness::write_bytes(board.path("../dead.rom"), image);
        ASSERT_EQ(board.vboard({"program", "DIR", board.path("../dead.rom")}).exit_code, 0);
        ASSERT_EQ(board.vboard({"reset", "DIR"}).exit_code, 0);
        EXPECT_EQ(board.boot_account().rfind(std::string("dead: ") + c.reason + "; nothing starts", 0), 0u)
            << board.boot_account();
        EXPECT_NE(unfolded(board.vboard({"show", "DIR"}).out).find("boot      dead: "), std::string::npos);

        const auto refused = harness::run({"pyreload", "/DEV"}, {{"PYRELOAD_BOARD", board.path("")}});
        // The program refuses a dead board with exit code 120 and no standard output, and the
        // flash keeps the spoiled image.
        EXPECT_EQ(refused.exit_code, 120);
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find(std::string("board fault: the board is dead (") + c.reason + ")"), std::string::npos)
            << refused.err;
        EXPECT_EQ(board.flash(), image);

        // vboard program writes the flash directly, without booting, so writing image.rom back
        // revives the board.
        ASSERT_EQ(board.vboard({"program", "DIR", board.path("../image.rom")}).exit_code, 0);
        ASSERT_EQ(board.vboard({"reset", "DIR"}).exit_code, 0);
        EXPECT_EQ(board.boot_account().rfind("from the main module", 0), 0u) << board.boot_account();
    }
}

// An image of another BIOS format has no boot-block record: it starts unchecked.
TEST(Boot, AnImageOfAnotherFormatStartsInRecoveryUnchecked) {
    // A 256 KB image with no module records and one byte set at the reset vector position, 10h
    // below its top.
    Bytes image(0x40000, 0x90);
    image[0x3FFF0] = 0xEA;
    RigBoard board(image, "SST SST39SF020");
    EXPECT_EQ(board.boot_account().rfind("recovery: no main BIOS module, from the boot block", 0), 0u)
        << board.boot_account();
}

TEST(Boot, NoChipBootsNothing) {
    RigBoard board(romkit::ImageDesc{}, "none");
    EXPECT_EQ(board.boot_account().rfind("with no BIOS (no chip answers)", 0), 0u) << board.boot_account();
}

// The four bytes at `at` read as a little-endian 32-bit value.
uint32_t le32(const Bytes& bytes, uint32_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

TEST(Boot, TheRsdpLeadsToTablesAtTheTopOfRamInEveryProcess) {
    RigBoard board;
    const Bytes shadow = board.shadow();
    const auto rsdp = board::find_rsdp(shadow);
    ASSERT_TRUE(rsdp);
    const uint32_t at = *rsdp - 0xE0000;
    // Offset 16 of the RSDP holds the RSDT address, which boot sets to 07FF0000h.
    EXPECT_EQ(le32(shadow, at + 16), 0x07FF0000u);
    uint8_t sum = 0;
    // All 20 RSDP bytes, checksum included, must sum to 0 modulo 256.
    for (uint32_t i = 0; i < 20; ++i) sum = uint8_t(sum + shadow[at + i]);
    EXPECT_EQ(sum, 0);

    // The RSDT's first entry, and offset 48 of the table it names.
    using firmware_test::read_step;
    std::vector<std::string> steps = {"flat"};
    // The first four reads are the RSDT's signature; the next four are its first entry, at offset
    // 36, just past the 36-byte header.
    for (uint32_t i = 0; i < 4; ++i) steps.push_back(read_step(0x07FF0000 + i));
    for (uint32_t i = 0; i < 4; ++i) steps.push_back(read_step(0x07FF0000 + 36 + i));
    // The same steps run in two separate rig processes, so the tables must be in RAM at the start
    // of each run.
    for (int process = 0; process < 2; ++process) {
        const auto lines = board.lines(steps);
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[0] + lines[1] + lines[2] + lines[3], "52534454");  // "RSDT"
        uint32_t entry = 0;
        // The hex lines are assembled little-endian into the first entry's address.
        for (int i = 0; i < 4; ++i) entry |= uint32_t(std::stoul(lines[4 + i], nullptr, 16)) << (8 * i);
        EXPECT_GE(entry, 0x07FF0000u);
        // The FACP's signature starts with 'F'; its SMI command port is B2h.
        EXPECT_EQ(board.lines({"flat", read_step(entry), read_step(entry + 48)}),
                  (std::vector<std::string>{"46", "B2"}));
    }
}

TEST(Boot, AWrongCmosChecksumLoadsDefaultsOnce) {
    RigBoard board;
    Bytes cmos = harness::read_bytes(board.path("cmos.bin"));
    // Flipping bits of the checksum's high byte at 2Eh makes the stored sum wrong.
    cmos[0x2E] ^= 0x5A;
    harness::write_bytes(board.path("cmos.bin"), cmos);
    ASSERT_EQ(board.vboard({"reset", "DIR"}).exit_code, 0);
    EXPECT_NE(board.boot_account().find("CMOS checksum wrong, defaults loaded"), std::string::npos)
        << board.boot_account();
    EXPECT_NE(board.boot_account().find("resets 1"), std::string::npos);
    cmos = harness::read_bytes(board.path("cmos.bin"));
    uint16_t sum = 0;
    // The checksum is the 16-bit sum of registers 10h to 2Dh, stored with its high byte at 2Eh and
    // its low byte at 2Fh. Registers 15h and 16h hold the default base memory, 640.
    for (int reg = 0x10; reg <= 0x2D; ++reg) sum = uint16_t(sum + cmos[reg]);
    EXPECT_EQ(sum, uint16_t(cmos[0x2E] << 8 | cmos[0x2F]));
    EXPECT_EQ(cmos[0x15] | cmos[0x16] << 8, 640);
    // A second reset finds the rewritten checksum good, and the reset count goes up to 2.
    ASSERT_EQ(board.vboard({"reset", "DIR"}).exit_code, 0);
    EXPECT_NE(board.boot_account().find("CMOS checksum good"), std::string::npos) << board.boot_account();
    EXPECT_NE(board.boot_account().find("resets 2"), std::string::npos);
}

}  // namespace
