// The board's SMBIOS tables as dmidecode reads them, after pyreload has
// changed the DMI block and the board has booted again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A board made from a sample image in its own temporary directory. `temp` is declared before
// `dir`, so it exists by the time `dir` is built from it.
struct Board {
    harness::TempDir temp;
    std::string dir = (temp / "board").string();

    // A failed create is recorded as a failure, but the object is still made, and later calls then
    // fail on their own.
    explicit Board(const std::string& image) {
        const auto created =
            harness::run({"vboard", "create", dir, "--image", harness::build_path("samples/" + image).string()});
        EXPECT_EQ(created.exit_code, 0) << created.err;
    }

    // Runs pyreload with these arguments and passes the board's directory in PYRELOAD_BOARD.
    harness::RunResult pyreload(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "pyreload");
        return harness::run(arguments, {{"PYRELOAD_BOARD", dir}});
    }

    // Boots the board again. Changes to its DMI block reach the tables only after this.
    void reset() const {
        const auto reset = harness::run({"vboard", "reset", dir});
        EXPECT_EQ(reset.exit_code, 0) << reset.err;
    }

    // Reads boot.txt from the board's directory. The tests read it after a reset.
    std::string boot_account() const { return harness::read_text(temp / "board" / "boot.txt"); }

    // dmidecode's report on the table the last boot built; it must find nothing wrong.
    std::string dmidecode(const std::vector<std::string>& options = {}) const {
        // Each call overwrites dump.bin with the table from the last boot. dmidecode then reads it
        // with --from-dump, and the call fails on any error output or on any of its warning words.
        const std::string dump = (temp / "dump.bin").string();
        const auto written = harness::run({"vboard", "smbios", dir, "-o", dump});
        EXPECT_EQ(written.exit_code, 0) << written.err;
        std::vector<std::string> argv = {"/usr/sbin/dmidecode", "--from-dump", dump};
        argv.insert(argv.end(), options.begin(), options.end());
        const auto read = harness::run(argv);
        EXPECT_EQ(read.exit_code, 0) << read.err;
        EXPECT_EQ(read.err, "");
        for (const char* warning : {"Wrong", "Invalid", "checksum", "BAD INDEX", "<OUT OF SPEC>", "Truncated"})
            EXPECT_EQ(read.out.find(warning), std::string::npos) << warning << " in\n" << read.out;
        return read.out;
    }
};

// "Name: value" in the first section with that title; empty when it is not there.
std::string field(const std::string& report, const std::string& section, const std::string& name) {
    // Returns a value from a dmidecode report. The section runs from its title line to the next
    // blank line, and the value line must start with a tab. For "\nSystem
    // Information\n\tManufacturer: Acme\n", `from` skips "\n\t" (2 characters), the name, and ": "
    // (2 characters), which gives "Acme".
    const size_t at = report.find("\n" + section + "\n");
    if (at == std::string::npos) return "";
    const size_t end = report.find("\n\n", at + 1);
    const size_t line = report.find("\n\t" + name + ": ", at);
    if (line == std::string::npos || line > end) return "";
    const size_t from = line + 4 + name.size();
    return report.substr(from, report.find('\n', from) - from);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// SMBIOS 2.6 and later store the UUID's first three fields little-endian:
// dmidecode prints bytes 3 2 1 0 - 5 4 - 7 6 - 8 9 - 10..15.
std::string dmidecode_uuid(const std::string& hex32) {
    // pair(i) is the i-th byte, written as two lower-case hex digits.
    auto pair = [&](int i) { return lower(hex32.substr(2 * i, 2)); };
    std::string text;
    for (int i : {3, 2, 1, 0}) text += pair(i);
    text += "-" + pair(5) + pair(4) + "-" + pair(7) + pair(6) + "-" + pair(8) + pair(9) + "-";
    // For UUID_HEX the result is c4d3e2f1-a6b5-8897-796a-5b4c3d2e1f00.
    for (int i = 10; i < 16; ++i) text += pair(i);
    return text;
}

constexpr const char* UUID_HEX = "F1E2D3C4B5A69788796A5B4C3D2E1F00";

// The parameter is a sample image file name. The test runs once for the split area and once for
// the combined one.
class DmiOptions : public testing::TestWithParam<const char*> {};

// A split DMI area is written by the program itself; a combined one through the SMI transfer.
TEST_P(DmiOptions, ReachTheTablesAtTheNextBoot) {
    Board board(GetParam());
    // Sets the system manufacturer, product, serial number, OEM string 2 and UUID in one run.
    const auto run =
        board.pyreload({"/DMS:Acme", "/DPS:Widget", "/DSS:S123", "/DO2:hello", std::string("/DUS:") + UUID_HEX});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // The table stands as the last boot built it until the board boots again.
    EXPECT_NE(field(board.dmidecode(), "System Information", "Manufacturer"), "Acme");

    board.reset();
    EXPECT_NE(board.boot_account().find("SMBIOS table from the DMI block"), std::string::npos) << board.boot_account();
    const std::string report = board.dmidecode();
    EXPECT_EQ(field(report, "System Information", "Manufacturer"), "Acme");
    EXPECT_EQ(field(report, "System Information", "Product Name"), "Widget");
    EXPECT_EQ(field(report, "System Information", "Serial Number"), "S123");
    EXPECT_EQ(field(report, "System Information", "UUID"), dmidecode_uuid(UUID_HEX));
    EXPECT_EQ(field(report, "OEM Strings", "String 2"), "hello");
    // OEM string 1 was not set, so it keeps its default, "Not Specified".
    EXPECT_EQ(field(report, "OEM Strings", "String 1"), "Not Specified");

    // vboard show names each value and the option that sets it.
    const auto show = harness::run({"vboard", "show", board.dir});
    for (const char* line : {"\ndmi       system manufacturer      /DMS:  \"Acme\"\n",
                             "\n          system product           /DPS:  \"Widget\"\n",
                             "\n          system serial number     /DSS:  \"S123\"\n",
                             "\n          system UUID              /DUS:  C4D3E2F1-A6B5-8897-796A-5B4C3D2E1F00\n",
                             "\n          baseboard manufacturer   /DMM:  \"Vorn Systems\"\n",
                             "\n          chassis asset tag        /DPC:  \"Chassis Asset Tag\"\n",
                             "\n          OEM string 1             /DO1:  \"Not Specified\"\n"
                             "          OEM string 2             /DO2:  \"hello\"\ncmos "})
        EXPECT_NE(show.out.find(line), std::string::npos) << line << " in\n" << show.out;
}

// A param that starts with 'b' (board256.rom) names the case "Split", and any other names it
// "Combined".
INSTANTIATE_TEST_SUITE_P(Areas, DmiOptions, testing::Values("board256.rom", "combined256.rom"),
                         [](const auto& info) { return std::string(info.param[0] == 'b' ? "Split" : "Combined"); });

// After /UUID:seed and a reboot, the UUID must be 36 characters long. Index 14 is the version
// digit, which must be 1, and index 19 carries the variant.
TEST(Smbios, ASeededUuidIsAVersionOneUuid) {
    Board board("combined256.rom");
    const auto run = board.pyreload({"/UUID:seed"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    board.reset();
    const std::string uuid = field(board.dmidecode(), "System Information", "UUID");
    ASSERT_EQ(uuid.size(), 36u) << uuid;
    EXPECT_EQ(uuid[14], '1') << uuid;                                          // version
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;  // RFC 4122 variant
}

TEST(Smbios, ClearingTheDmiBlockBringsBackTheDefaults) {
    Board board("board256.rom");
    // The first run sets a value, so the clearing run that follows has something to remove.
    ASSERT_EQ(board.pyreload({"/DO1:kept until cleared"}).exit_code, 0);
    ASSERT_EQ(board.pyreload({"/IDMI"}).exit_code, 0);
    board.reset();
    const std::string report = board.dmidecode();
    EXPECT_EQ(field(report, "System Information", "Manufacturer"), "System Manufacturer");
    EXPECT_EQ(field(report, "System Information", "Product Name"), "System Product Name");
    EXPECT_EQ(field(report, "System Information", "Serial Number"), "System Serial Number");
    EXPECT_EQ(field(report, "System Information", "UUID"), "Not Present");
    EXPECT_EQ(field(report, "Base Board Information", "Manufacturer"), "Board Manufacturer");
    EXPECT_EQ(field(report, "Chassis Information", "Manufacturer"), "Chassis Manufacturer");
    // No OEM String 1 line is found after the clear, so field returns "".
    EXPECT_EQ(field(report, "OEM Strings", "String 1"), "");
}

TEST(Smbios, TheBiosVersionAndDateAreTheRunningBiossAndFollowAnUpdate) {
    Board board("board256.rom");
    // --type 0 limits the report to the BIOS Information section.
    std::string report = board.dmidecode({"--type", "0"});
    EXPECT_EQ(field(report, "BIOS Information", "Version"), "1.00");
    EXPECT_EQ(field(report, "BIOS Information", "Release Date"), "06/15/1999");
    EXPECT_EQ(field(report, "BIOS Information", "ROM Size"), "256 kB");
    EXPECT_NE(harness::run({"vboard", "show", board.dir}).out.find("\nbios      version 1.00, date 06/15/1999\n"),
              std::string::npos);

    const auto run =
        board.pyreload({"/AUTO:" + harness::build_path("samples/board256-new.rom").string(), "/PN", "/C", "/RESET"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    report = board.dmidecode({"--type", "0"});
    EXPECT_EQ(field(report, "BIOS Information", "Version"), "1.01");
    EXPECT_EQ(field(report, "BIOS Information", "Release Date"), "11/02/1999");
    EXPECT_EQ(field(report, "BIOS Information", "BIOS Revision"), "1.1");
    EXPECT_NE(harness::run({"vboard", "show", board.dir}).out.find("\nbios      version 1.01, date 11/02/1999\n"),
              std::string::npos);
    // The update kept the board's DMI block, and with it the system's values.
    EXPECT_EQ(field(board.dmidecode({"--type", "1"}), "System Information", "Serial Number"), "VB440-000001");
}

// The block in a chip image, by its signature.
size_t block_at(const Bytes& chip) {
    // Returns the offset of the first "ADFD" signature, or chip.size() when there is none. Callers
    // must check for that value.
    const Bytes signature = {'A', 'D', 'F', 'D'};
    return size_t(std::search(chip.begin(), chip.end(), signature.begin(), signature.end()) - chip.begin());
}

// The used length is the little-endian word at block+4.
size_t used_of(const Bytes& chip, size_t block) { return chip[block + 4] | chip[block + 5] << 8; }

// A good checksum again, so only the damage itself is wrong.
void reseal(Bytes& chip, size_t block) {
    // The sum covers at most 4096 bytes, so a huge used length cannot read past a 4 KB block.
    const size_t used = std::min<size_t>(used_of(chip, block), 4096);
    // The checksum byte is zeroed first so that it does not count toward its own sum.
    chip[block + 6] = 0;
    uint8_t sum = 0;
    for (size_t i = 0; i < used; ++i) sum = uint8_t(sum + chip[block + i]);
    // The new byte is the negated sum, so all used bytes sum to 0 mod 256. A sum of 37h, for
    // example, gives C9h.
    chip[block + 6] = uint8_t(-sum);
}

// One way to damage the chip's DMI block, and text the boot account must then contain.
struct Damage {
    const char* what;
    void (*spoil)(Bytes& chip, size_t block);
    const char* account;
};

// Every spoil but "checksum wrong" and "used length beyond the block" either removes the signature
// or reseals the block. Those two leave the checksum bad beside their own damage.
const Damage DAMAGES[] = {
    {"no signature", [](Bytes& c, size_t b) { c[b] = 'X'; }, "DMI block missing"},
    {"erased", [](Bytes& c, size_t b) { std::fill_n(c.begin() + b, 4096, 0xFF); }, "DMI block missing"},
    {"checksum wrong", [](Bytes& c, size_t b) { c[b + 6] ^= 0x5A; }, "DMI block damaged (checksum wrong)"},
    {"used length beyond the block", [](Bytes& c, size_t b) { c[b + 4] = 0xFF, c[b + 5] = 0xFF; }, "DMI block damaged"},
    {"no end entry", [](Bytes& c, size_t b) { c[b + 4] = 12, c[b + 5] = 0, reseal(c, b); }, "DMI block damaged"},
    {"item beyond the used length",
     [](Bytes& c, size_t b) {
         const size_t used = used_of(c, b);
         // Points the word at block+10 past the used length. With board256's used length of 157,
         // it becomes 165 = 00A5h.
         c[b + 10] = uint8_t(used + 8), c[b + 11] = uint8_t((used + 8) >> 8);
         reseal(c, b);
     },
     "DMI block damaged"},
    {"string without its end",
     [](Bytes& c, size_t b) {
         const size_t used = used_of(c, b);
         // Turns every zero byte in the last 40 used bytes into 'x' (bytes 117-156 when the used
         // length is 157), so the final string loses its end.
         std::replace(c.begin() + b + used - 40, c.begin() + b + used, uint8_t(0), uint8_t('x'));
         reseal(c, b);
     },
     "DMI block damaged"},
};

// For each damage, a fresh board's flash.bin is spoiled, programmed back and booted. The account
// must name the damage and say that only the defaults were used. The BIOS information must still
// be 1.00.
TEST(Smbios, ADamagedBlockBootsWithTheDefaultsAndTheAccountSaysWhy) {
    for (const Damage& damage : DAMAGES) {
        SCOPED_TRACE(damage.what);
        Board board("board256.rom");
        Bytes chip = harness::read_bytes(board.temp / "board" / "flash.bin");
        const size_t block = block_at(chip);
        ASSERT_LT(block, chip.size());
        damage.spoil(chip, block);
        harness::write_bytes(board.temp / "spoiled.rom", chip);
        ASSERT_EQ(harness::run({"vboard", "program", board.dir, (board.temp / "spoiled.rom").string()}).exit_code, 0);
        board.reset();
        const std::string account = board.boot_account();
        EXPECT_NE(account.find(damage.account), std::string::npos) << account;
        EXPECT_NE(account.find("SMBIOS table of the defaults alone"), std::string::npos) << account;
        const std::string report = board.dmidecode();
        EXPECT_EQ(field(report, "System Information", "Manufacturer"), "System Manufacturer");
        EXPECT_EQ(field(report, "BIOS Information", "Version"), "1.00");
    }
}

TEST(Smbios, ABoardThatBootedNoBiosHasNoTableToDump) {
    harness::TempDir temp;
    const std::string dir = (temp / "board").string();
    // chip=none makes a board with no image, so its boot builds no SMBIOS table.
    ASSERT_EQ(harness::run({"vboard", "create", dir, "--set", "chip=none"}).exit_code, 0);
    const auto dumped = harness::run({"vboard", "smbios", dir, "-o", (temp / "dump.bin").string()});
    EXPECT_EQ(dumped.exit_code, 1);
    // The dump must fail with exit 1 and this exact message, and it must leave no dump file.
    EXPECT_EQ(dumped.err, "vboard smbios: no SMBIOS entry point in segment F000h (the last boot built no table)\n");
    EXPECT_FALSE(std::filesystem::exists(temp / "dump.bin"));
}

}  // namespace
