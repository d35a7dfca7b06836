// vboard run as people run it: boards in temporary directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "board/flash_chip.h"
#include "romkit/romkit.h"
#include "support/harness.h"
#include "vboard_kit.h"

namespace {

using harness::read_bytes;
using harness::read_text;
using harness::run;

// Each test gets a fresh temporary directory; the board path inside it is only named here, and
// vboard create makes it.
class Vboard : public ::testing::Test {
protected:
    harness::TempDir temp;
    std::string dir = (temp / "board").string();

    // Reads one field of vboard show for this fixture's board, continuation lines joined by
    // spaces.
    std::string show_line(const std::string& label) { return vboard_test::show_line(dir, label); }
};

TEST_F(Vboard, CreateDefaultsToTheSampleOnTheDefaultPart) {
    auto created = run({"vboard", "create", dir});
    ASSERT_EQ(created.exit_code, 0) << created.err;
    EXPECT_TRUE(created.out.starts_with("created " + dir + ": from the main module")) << created.out;
    // 0x40000 bytes is 256 KB, the size of the default part shown in the chip line.
    EXPECT_EQ(read_bytes(temp / "board/flash.bin"), romkit::sample_image(0x40000));
    EXPECT_EQ(show_line("chip"), "SST SST39SF020 (BFh B6h, type 14h, 256 KB)");
    EXPECT_EQ(show_line("model"), "\"VB-440LX\"");
    EXPECT_TRUE(show_line("boot").starts_with("from the main module, model \"VB-440LX\""));
    EXPECT_EQ(show_line("cmos"), "checksum good");
    EXPECT_EQ(show_line("last run"), "none yet");
    EXPECT_EQ(show_line("settings"), "pace = 0, video = colour");
}

// The 512 KB image (0x80000) matches the part picked by the hexadecimal identification bf:58.
TEST_F(Vboard, CreateWithPartImageAndSettings) {
    auto image = romkit::sample_image(0x80000);
    harness::write_bytes(temp / "image.rom", image);
    auto created = run({"vboard", "create", dir, "--chip", "bf:58", "--image", (temp / "image.rom").string(), "--set",
                        "video=mono", "--set", "kbc_reset=ignored"});
    ASSERT_EQ(created.exit_code, 0) << created.err;
    EXPECT_EQ(read_bytes(temp / "board/flash.bin"), image);
    // board.ini holds the keys in alphabetical order, the chip by its name, and the defaults pace
    // and video next to what --set gave.
    EXPECT_EQ(read_text(temp / "board/board.ini"), "chip = SST 49LF004\nkbc_reset = ignored\npace = 0\nvideo = mono\n");
}

// Every form the firmware reads is taken, and the board boots with it.
TEST_F(Vboard, CreateTakesTheKnobsAsTheFirmwareReadsThem) {
    // stuck_bits is given with both a 0x prefix and an h suffix, and protected_blocks without
    // either; all three are accepted.
    auto created =
        run({"vboard", "create", dir, "--set", "stuck_bits=0x3F000:01, 3F001h:80", "--set", "protected_blocks=30000",
             "--set", "boot_lockout=yes", "--set", "power_fail_after=0", "--set", "a20=stuck"});
    ASSERT_EQ(created.exit_code, 0) << created.err;
    // The values are stored as typed, not rewritten into one form.
    EXPECT_EQ(read_text(temp / "board/board.ini"),
              "a20 = stuck\nboot_lockout = yes\nchip = SST SST39SF020\npace = 0\npower_fail_after = 0\n"
              "protected_blocks = 30000\nstuck_bits = 0x3F000:01, 3F001h:80\nvideo = colour\n");
    // Booting with these settings must succeed, so create checks only what the boot also accepts.
    auto reset = run({"vboard", "reset", dir});
    EXPECT_EQ(reset.exit_code, 0) << reset.err;
}

TEST_F(Vboard, CreateRefusals) {
    // 0x20000 bytes is 131072, half of the default part's 262144, which the refusal message gives.
    harness::write_bytes(temp / "small.rom", std::vector<uint8_t>(0x20000, 0xFF));
    // A directory that holds a file is the case for the refusal of a directory that is not empty.
    std::filesystem::create_directories(temp / "full");
    harness::write_text(temp / "full/notes.txt", "");
    struct Case {
        std::vector<std::string> words;
        int code;
        std::string err;
    } cases[] = {
        {{"create", dir, "--chip", "SST 99XX"}, 1, "vboard create: unknown part SST 99XX (vboard parts lists them)\n"},
        {{"create", dir, "--image", (temp / "small.rom").string()},
         1,
         "vboard create: the image is 131072 bytes; the chip holds 262144\n"},
        {{"create", dir, "--image", (temp / "none.rom").string()},
         1,
         "vboard create: cannot read " + (temp / "none.rom").string() + ": No such file or directory\n"},
        {{"create", dir, "--image", temp.path().string()},
         1,
         "vboard create: cannot read " + temp.path().string() + ": Is a directory\n"},
        {{"create", dir, "--set", "colour=blue"},
         1,
         "vboard create: board.ini: unknown setting colour (the settings are a20, boot_lockout, chip, cpu_mode, "
         "fwh_lockdown, kbc_reset, lockout_service, pace, power_fail_after, protected_blocks, stuck_bits, video, "
         "vpp_low)\n"},
        {{"create", dir, "--set", "video=green"}, 1, "vboard create: board.ini: video = green is not colour or mono\n"},
        {{"create", dir, "--set", "stuck_bits=40000:01"},
         1,
         "vboard create: board.ini: stuck_bits = 40000:01 is not inside the SST SST39SF020 (offsets 0 to 3FFFFh)\n"},
        {{"create", dir, "--chip", "Intel 82802AB", "--set", "protected_blocks=70000, 80000"},
         1,
         "vboard create: board.ini: protected_blocks = 70000, 80000 is not inside the Intel 82802AB (offsets 0 to "
         "7FFFFh)\n"},
        {{"create", dir, "--set", "a20=loose"}, 1, "vboard create: board.ini: a20 = loose is not stuck or normal\n"},
        {{"create", dir, "--set", "pace=2"}, 1, "vboard create: board.ini: pace = 2 is not 0 or 1\n"},
        {{"create", dir, "--set", "boot_lockout=maybe"},
         1,
         "vboard create: board.ini: boot_lockout = maybe is not yes or no\n"},
        {{"create", dir, "--set", "power_fail_after=-3"},
         1,
         "vboard create: board.ini: power_fail_after = -3 is not a count of flash write cycles\n"},
        {{"create", dir, "--set", "stuck_bits=3F000"},
         1,
         "vboard create: board.ini: stuck_bits = 3F000 is not a list of hexadecimal OFFSET:MASK pairs\n"},
        {{"create", dir, "--set", "protected_blocks=10000,"},
         1,
         "vboard create: board.ini: protected_blocks = 10000, is not a list of hexadecimal offsets\n"},
        {{"create", dir, "--set", "video"},
         2,
         "vboard create: a setting is key=value, not video (vboard create --help shows its usage)\n"},
        {{"create", dir, (temp / "second").string()},
         2,
         "vboard create: one board directory only (vboard create --help shows its usage)\n"},
        {{"create", (temp / "full").string()},
         1,
         "vboard create: " + (temp / "full").string() + " is not empty; a board needs a directory of its own\n"},
        {{"bake", dir}, 2, "vboard: unknown command bake (vboard --help shows the usage)\n"},
    };
    // Each case lists only the arguments; the tool name is put in front before the run.
    for (auto& c : cases) {
        c.words.insert(c.words.begin(), "vboard");
        auto result = run(c.words);
        // words[1] is the command, which labels the failure of a case.
        EXPECT_EQ(result.exit_code, c.code) << c.words[1];
        EXPECT_EQ(result.err, c.err);
    }
    // No refused create left a board behind at dir.
    EXPECT_FALSE(std::filesystem::exists(temp / "board/board.ini"));
    // The refusal of the full directory creates no lock file in it.
    EXPECT_FALSE(std::filesystem::exists(temp / "full/board.lock"));  // a refused directory is left as it was
    // After all the refusals the same directory still takes a board, and a second create on it is
    // refused with exit code 1.
    ASSERT_EQ(run({"vboard", "create", dir}).exit_code, 0);
    auto again = run({"vboard", "create", dir});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.err, "vboard create: " + dir + " already holds a board\n");
}

TEST(VboardParts, ListsEveryPartWithItsIdentification) {
    auto listed = run({"vboard", "parts"});
    ASSERT_EQ(listed.exit_code, 0);
    auto parts = board::all_parts();
    // The listing has exactly one newline more than there are parts.
    EXPECT_EQ(size_t(std::count(listed.out.begin(), listed.out.end(), '\n')), parts.size() + 1);
    for (const auto& part : parts) {
        // rest is the part of the row after the name: two spaces, manufacturer and device bytes,
        // the type with an h, and the size in KB.
        char rest[32];
        std::snprintf(rest, sizeof rest, "  %02X %02X  %02Xh   %4u KB\n", part.manufacturer, part.device, part.type,
                      unsigned(part.size / 1024));
        size_t line = listed.out.find(std::string("\n") + part.name + " ");
        ASSERT_NE(line, std::string::npos) << part.name;
        // id is the first hex digit after the name's padding; id - 2 backs up over the two spaces
        // that rest begins with.
        size_t id = listed.out.find_first_not_of(' ', line + 1 + std::strlen(part.name));
        EXPECT_EQ(listed.out.substr(id - 2, std::strlen(rest)), rest) << part.name;
    }
    // The default part's row, checked as literal text and not through the format above.
    EXPECT_NE(listed.out.find("  BF B6  14h    256 KB\n"), std::string::npos) << listed.out;
}

TEST_F(Vboard, ReadProgramAndResetLikeAnExternalProgrammer) {
    ASSERT_EQ(run({"vboard", "create", dir}).exit_code, 0);
    auto read = run({"vboard", "read", dir, "-o", (temp / "chip.bin").string()});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(read_bytes(temp / "chip.bin"), romkit::sample_image(0x40000));

    // Everything but the boot block blank: the main module is gone.
    auto damaged = read_bytes(temp / "chip.bin");
    // Only the last 0x4000 bytes, 16 KB, keep their contents; everything before them is erased to
    // 0xFF.
    std::fill(damaged.begin(), damaged.end() - 0x4000, 0xFF);
    harness::write_bytes(temp / "damaged.bin", damaged);
    auto programmed = run({"vboard", "program", dir, (temp / "damaged.bin").string()});
    ASSERT_EQ(programmed.exit_code, 0) << programmed.err;
    EXPECT_EQ(read_bytes(temp / "board/flash.bin"), damaged);
    // program only writes flash.bin; the boot field changes only after a reset.
    EXPECT_TRUE(show_line("boot").starts_with("from the main module"));  // not rebooted yet

    auto reset = run({"vboard", "reset", dir});
    ASSERT_EQ(reset.exit_code, 0) << reset.err;
    EXPECT_TRUE(reset.out.starts_with("recovery: no main BIOS module, from the boot block")) << reset.out;
    // The first line of reset's output is the boot field that show reports afterwards.
    EXPECT_EQ(show_line("boot") + "\n", reset.out);

    // One byte short gives 262143 bytes, which program refuses, leaving flash.bin at its full
    // 0x40000 bytes.
    damaged.pop_back();
    harness::write_bytes(temp / "short.bin", damaged);
    auto refused = run({"vboard", "program", dir, (temp / "short.bin").string()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err,
              "vboard program: " + (temp / "short.bin").string() + " is 262143 bytes; the chip holds 262144\n");
    EXPECT_EQ(read_bytes(temp / "board/flash.bin").size(), 0x40000u);
}

TEST_F(Vboard, CommandsOnSomethingThatIsNoBoard) {
    for (std::vector<std::string> words : {std::vector<std::string>{"show", dir},
                                           {"reset", dir},
                                           {"screen", dir},
                                           {"read", dir, "-o", (temp / "x").string()}}) {
        words.insert(words.begin(), "vboard");
        auto result = run(words);
        EXPECT_EQ(result.exit_code, 1) << words[1];
        // Every command names itself in the message and exits with 1.
        EXPECT_EQ(result.err, "vboard " + words[1] + ": " + dir + " is not a board (no board.ini)\n");
    }
}

// A damaged board.ini is shown, but its bytes never reach the terminal as
// control sequences.
TEST_F(Vboard, ShowEscapesWhatADamagedBoardIniHolds) {
    ASSERT_EQ(run({"vboard", "create", dir}).exit_code, 0);
    // The literal is split after \x1b because a hex escape would otherwise take the following c as
    // another digit.
    harness::write_text(temp / "board/board.ini",
                        "chip = \x1b"
                        "c\nvideo = \x1b[2J\xff\n");
    // The escape byte is shown as \x1B, and an unknown chip name gets a note after it.
    EXPECT_EQ(show_line("chip"), "\\x1Bc (not a part this board knows)");
    // The byte 0xFF is shown as \xFF, so neither it nor the escape reaches the terminal raw.
    EXPECT_EQ(show_line("settings"), "video = \\x1B[2J\\xFF");
}

TEST_F(Vboard, ScreenAndLastRunOfTheLastProcess) {
    ASSERT_EQ(run({"vboard", "create", dir}).exit_code, 0);
    auto none = run({"vboard", "screen", dir});
    EXPECT_EQ(none.exit_code, 1);
    // Without last-screen.bin, screen fails with exit code 1.
    EXPECT_EQ(none.err, "vboard screen: no screen yet: nothing has run on " + dir + "\n");

    // 4000 bytes are 80 columns by 25 rows of character and attribute pairs; 0x07 is set as the
    // attribute of each cell.
    std::vector<uint8_t> cells(4000);
    for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ', cells[i + 1] = 0x07;
    std::string row1 = "Flash Memory: UNKNOWN";
    // Row 1 starts at cell 80, so character i lands at byte (80 + i) * 2.
    for (size_t i = 0; i < row1.size(); ++i) cells[(80 + i) * 2] = uint8_t(row1[i]);
    // Row 3, column 5 is byte (3 * 80 + 5) * 2 = 490.
    cells[(3 * 80 + 5) * 2] = 0xDB;  // a full block in code page 437
    harness::write_bytes(temp / "board/last-screen.bin", cells);
    harness::write_text(temp / "board/last-run.txt",
                        "bus cycles: 1\nreset: the keyboard controller pulsed the reset line\nexit 0\n");
    for (bool plain : {true, false}) {
        std::vector<std::string> words = {"vboard", "screen", dir};
        if (plain) words.push_back("--plain");
        auto shown = run(words);
        EXPECT_EQ(shown.exit_code, 0);
        // The rows come out with their trailing spaces and the blank rows at the end dropped: an
        // empty row 0, the text, an empty row 2, five spaces and U+2588, the Unicode form of 0xDB.
        EXPECT_EQ(shown.out, "\nFlash Memory: UNKNOWN\n\n     \u2588\n");  // piped: plain either way
    }
    // The last run field puts the exit line first, then the reset cause, and leaves out the bus
    // cycle count.
    EXPECT_EQ(show_line("last run"), "exit 0, reset: the keyboard controller pulsed the reset line");
}

}  // namespace
