// vboard set and unset, the board a command takes when DIR is left out, and
// "-o -" for standard output.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "vboard_kit.h"

namespace {

using harness::read_bytes;
using harness::read_text;
using harness::run;

// Each test gets a fresh board from vboard create. dir is a string so it can go straight into
// argv.
class Settings : public ::testing::Test {
protected:
    harness::TempDir temp;
    std::string dir = (temp / "board").string();

    void SetUp() override { ASSERT_EQ(run({"vboard", "create", dir}).exit_code, 0); }
    // board.ini is read whole and compared as exact text.
    std::string board_ini() { return read_text(temp / "board/board.ini"); }
};

TEST_F(Settings, SetAndUnsetChangeBoardIni) {
    // Several settings are given in one call. "color" is accepted and stored as "colour".
    const auto set = run({"vboard", "set", dir, "power_fail_after=100", "video=color", "stuck_bits=3F000:01"});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    // Both the output and board.ini list keys in alphabetical order, not in the order given. For
    // example, power_fail_after, stuck_bits, video.
    EXPECT_EQ(set.out, "power_fail_after = 100\nstuck_bits = 3F000:01\nvideo = colour\n");
    EXPECT_EQ(board_ini(),
              "chip = SST SST39SF020\npace = 0\npower_fail_after = 100\nstuck_bits = 3F000:01\nvideo = colour\n");

    const auto unset = run({"vboard", "unset", dir, "power_fail_after", "a20", "stuck_bits"});
    ASSERT_EQ(unset.exit_code, 0) << unset.err;
    // Unsetting a key that was not set is reported, not refused, and the call still exits 0.
    EXPECT_EQ(unset.out, "power_fail_after unset (was 100)\na20 was not set\nstuck_bits unset (was 3F000:01)\n");
    EXPECT_EQ(board_ini(), "chip = SST SST39SF020\npace = 0\nvideo = colour\n");
}

// The refusals of create --set, and the chip, which stays; board.ini is left as it was.
TEST_F(Settings, RefusedSettingsLeaveBoardIniAsItWas) {
    const std::string before = board_ini();
    // Exit 2 marks a word that is not key=value or a change to the chip. Exit 1 marks a value or
    // key board.ini refuses, or a directory with no board.ini.
    struct Case {
        std::vector<std::string> words;
        int code;
        std::string err;
    } cases[] = {
        {{"set", dir, "video=green"}, 1, "vboard set: board.ini: video = green is not colour or mono\n"},
        {{"set", dir, "pace=0", "power_fail_after=-3"},
         1,
         "vboard set: board.ini: power_fail_after = -3 is not a count of flash write cycles\n"},
        {{"set", dir, "stuck_bits=40000:01"},
         1,
         "vboard set: board.ini: stuck_bits = 40000:01 is not inside the SST SST39SF020 (offsets 0 to 3FFFFh)\n"},
        {{"set", dir, "colour=blue"},
         1,
         "vboard set: board.ini: unknown setting colour (the settings are a20, boot_lockout, chip, cpu_mode, "
         "fwh_lockdown, kbc_reset, lockout_service, pace, power_fail_after, protected_blocks, stuck_bits, video, "
         "vpp_low)\n"},
        {{"set", dir, "pace="},
         2,
         "vboard set: a setting is key=value, not pace= (vboard set --help shows its usage)\n"},
        {{"set", dir, "chip=BF:B7"},
         2,
         "vboard set: the chip stays the one the board was created with (vboard set --help shows its usage)\n"},
        {{"unset", dir, "chip"},
         2,
         "vboard unset: the chip stays the one the board was created with (vboard unset --help shows its usage)\n"},
        {{"unset", dir, "pace", "colour"},
         1,
         "vboard unset: board.ini: unknown setting colour (the settings are a20, boot_lockout, chip, cpu_mode, "
         "fwh_lockdown, kbc_reset, lockout_service, pace, power_fail_after, protected_blocks, stuck_bits, video, "
         "vpp_low)\n"},
        {{"set", (temp / "none").string(), "pace=1"},
         1,
         "vboard set: " + (temp / "none").string() + " is not a board (no board.ini)\n"},
    };
    for (auto& c : cases) {
        // Each case is written as the words typed after vboard, and the program name is put in
        // front here.
        c.words.insert(c.words.begin(), "vboard");
        const auto result = run(c.words);
        EXPECT_EQ(result.exit_code, c.code) << c.words[2];
        EXPECT_EQ(result.err, c.err);
        // board.ini is compared after every case, so one refusal that changed it cannot hide
        // behind a later one.
        EXPECT_EQ(board_ini(), before);
    }
}

// What set changes is what the next run of pyreload gets.
TEST_F(Settings, TheNextRunTakesWhatSetChanged) {
    const std::string update = "/AUTO:" + harness::build_path("samples/board256-new.rom").string();
    // With power failing after 2000 flash write cycles, the update ends with 121. Once the setting
    // is unset, the same update ends with 0, so each run reads the settings anew.
    ASSERT_EQ(run({"vboard", "set", dir, "power_fail_after=2000"}).exit_code, 0);
    EXPECT_EQ(run({"pyreload", update}, {{"PYRELOAD_BOARD", dir}}).exit_code, 121);
    ASSERT_EQ(run({"vboard", "unset", dir, "power_fail_after"}).exit_code, 0);
    const auto again = run({"pyreload", update}, {{"PYRELOAD_BOARD", dir}});
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
}

// Every command takes the board pyreload uses when DIR is left out.
TEST(DefaultBoard, IsPyreloadBoardForEveryCommand) {
    harness::TempDir temp;
    const std::string board = (temp / "b").string();
    // Every step gets only this environment. No step names a board directory, so each must take
    // PYRELOAD_BOARD.
    const std::map<std::string, std::string> env = {{"PYRELOAD_BOARD", board}};
    const std::string chip = (temp / "chip.bin").string();
    // Steps run in order and rely on each other. screen fails before the board exists, create
    // makes it, and read writes chip.bin, which program writes back.
    const struct {
        std::vector<std::string> argv;
        int code;
        std::string out_start;
    } steps[] = {
        {{"vboard", "screen"}, 1, ""},
        {{"vboard", "create", "--chip", "39SF040"}, 0, "created " + board + ": from the main module"},
        {{"vboard", "show"}, 0, "board     " + board + "\nchip      SST 39SF040 "},
        {{"vboard", "set", "pace=1"}, 0, "pace = 1\n"},
        {{"vboard", "unset", "pace"}, 0, "pace unset (was 1)\n"},
        {{"vboard", "read", "-o", chip}, 0, "read 524288 bytes into " + chip},
        {{"vboard", "program", chip}, 0, "programmed 524288 bytes from " + chip},
        {{"vboard", "reset"}, 0, "from the main module"},
        {{"vboard", "smbios", "-o", (temp / "smbios.bin").string()}, 0, "wrote the SMBIOS table"},
    };
    for (const auto& step : steps) {
        const auto result = run(step.argv, env);
        EXPECT_EQ(result.exit_code, step.code) << step.argv[1] << ": " << result.err;
        // Only the start of the output is checked.
        EXPECT_TRUE(result.out.starts_with(step.out_start)) << step.argv[1] << ": " << result.out;
    }
    // Even after reset, screen says nothing has run, because pyreload never ran on this board.
    EXPECT_EQ(run({"vboard", "screen"}, env).err, "vboard screen: no screen yet: nothing has run on " + board + "\n");
    // The model typed as 39SF040 is stored under its full name, and pace, set and then unset, is
    // gone.
    EXPECT_EQ(read_text(temp / "b/board.ini"), "chip = SST 39SF040\nvideo = colour\n");
}

// Without PYRELOAD_BOARD both find the board under XDG_STATE_HOME: pyreload
// runs on the one vboard made instead of making its default board.
TEST(DefaultBoard, IsTheOnePyreloadFindsUnderTheStateDirectory) {
    harness::TempDir temp;
    // PYRELOAD_BOARD is given empty, and both tools then look under XDG_STATE_HOME.
    const std::map<std::string, std::string> env = {{"PYRELOAD_BOARD", ""}, {"XDG_STATE_HOME", temp.path().string()}};
    const auto created = run({"vboard", "create", "--chip", "W49F002U"}, env);
    ASSERT_EQ(created.exit_code, 0) << created.err;
    // vboard made the board at XDG_STATE_HOME/pyreload/board.
    EXPECT_TRUE(std::filesystem::exists(temp / "pyreload/board/board.ini"));
    const auto dumped = run({"pyreload", "/DUMP:" + (temp / "dump.bin").string()}, env);
    EXPECT_EQ(dumped.exit_code, 0) << dumped.err;
    EXPECT_EQ(dumped.err, "");  // no default board made
    // The screen names the Winbond part chosen at create, so pyreload ran on vboard's board.
    EXPECT_EQ(harness::screen_rows(temp / "pyreload/board").at(0), "Flash Memory: Winbond W49F002U");
}

TEST(StandardOutput, DashForOutputIsStandardOutput) {
    harness::TempDir temp;
    const std::string dir = (temp / "board").string();
    ASSERT_EQ(run({"vboard", "create", dir}).exit_code, 0);
    // "-o -" sends the chip to standard output. It must match flash.bin byte for byte.
    const auto chip = run({"vboard", "read", dir, "-o", "-"});
    EXPECT_EQ(chip.exit_code, 0);
    const auto flash = read_bytes(temp / "board/flash.bin");
    EXPECT_EQ(chip.out, std::string(flash.begin(), flash.end()));

    // The table written to a file and the one sent to standard output must match.
    ASSERT_EQ(run({"vboard", "smbios", dir, "-o", (temp / "table.bin").string()}).exit_code, 0);
    const auto table = run({"vboard", "smbios", dir, "-o", "-"});
    EXPECT_EQ(table.exit_code, 0);
    EXPECT_EQ(table.out, read_text(temp / "table.bin"));

    const std::string desc = harness::source_path("samples/board128.ini").string();
    const auto built = run({"romkit", "build", desc, "-o", "-"});
    EXPECT_EQ(built.exit_code, 0);
    EXPECT_EQ(built.out, read_text(harness::build_path("samples/board128.rom")));
    // No file named "-" was left in the working directory.
    EXPECT_FALSE(std::filesystem::exists("-"));
}

}  // namespace
