// A board directory damaged or edited by hand: vboard shows what is wrong,
// pyreload refuses the board and says why, and nothing waits on a file that
// is not one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/harness.h"
#include "vboard_kit.h"

namespace {

namespace fs = std::filesystem;
using harness::read_bytes;
using vboard_test::run_within;
using vboard_test::show_line;

// Each test starts from a board that vboard create made in a temporary directory. dir is declared
// after temp, so temp already exists when dir is set from it.
class DamagedBoard : public ::testing::Test {
protected:
    harness::TempDir temp;
    fs::path dir = temp / "board";

    // An ASSERT in SetUp ends the test at once if the board cannot be made.
    void SetUp() override { ASSERT_EQ(harness::run({"vboard", "create", dir.string()}).exit_code, 0); }

    // Runs pyreload on this board through PYRELOAD_BOARD, with /DEV as the default option.
    harness::RunResult pyreload(const std::vector<std::string>& options = {"/DEV"}) {
        std::vector<std::string> argv = {"pyreload"};
        argv.insert(argv.end(), options.begin(), options.end());
        return run_within(argv, {{"PYRELOAD_BOARD", dir.string()}});
    }
};

// The old file is removed first because mkfifo fails on a path that already exists.
void make_fifo(const fs::path& file) {
    fs::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
}

// The target is used as given, so a relative target such as nowhere.ini resolves against the
// link's own directory.
void link_to(const fs::path& file, const fs::path& target) {
    fs::remove(file);
    fs::create_symlink(target, file);
}

TEST_F(DamagedBoard, ADamagedChipCmosOrShadowIsShownAndRefused) {
    struct Case {
        const char* file;
        std::function<void(const fs::path&)> damage;
        std::string problem;  // as vboard show names it
        std::string refusal;  // after "board: " and the board directory
    } cases[] = {
        {"flash.bin", [](const fs::path& f) { fs::resize_file(f, 1000); }, "flash.bin is 1000 bytes, not 262144",
         "board file {}/flash.bin is 1000 bytes, not 262144"},
        {"flash.bin", [](const fs::path& f) { link_to(f, "/dev/zero"); },
         "flash.bin is a character device, not a regular file",
         "{}/flash.bin is a character device, not a regular file"},
        {"cmos.bin", [](const fs::path& f) { fs::remove(f); }, "cmos.bin is missing",
         "cannot open {}/cmos.bin: No such file or directory"},
        {"shadow.bin", make_fifo, "shadow.bin is a FIFO, not a regular file",
         "{}/shadow.bin is a FIFO, not a regular file"},
    };
    // Each case damages one file, checks vboard show and pyreload, then removes and recreates the
    // whole board so the next case starts whole.
    for (Case& c : cases) {
        c.damage(dir / c.file);
        EXPECT_EQ(show_line(dir, "files"), "damaged: " + c.problem);
        const harness::RunResult refused = pyreload();
        // 120 is the exit code pyreload gives here for a board it refuses.
        EXPECT_EQ(refused.exit_code, 120) << c.problem;
        std::string refusal = c.refusal;
        // The refusal names the board directory, which is only known at run time, so the {}
        // placeholder is replaced with it.
        refusal.replace(refusal.find("{}"), 2, dir.string());
        EXPECT_EQ(refused.err, "board: " + refusal + "\n");
        fs::remove_all(dir);
        ASSERT_EQ(harness::run({"vboard", "create", dir.string()}).exit_code, 0);
    }
    // After the last recreation, files, model and CMOS checksum all read as new, so recreating
    // undoes every damage tried above.
    EXPECT_EQ(show_line(dir, "files"), "whole");
    EXPECT_EQ(show_line(dir, "model"), "\"VB-440LX\"");
    EXPECT_EQ(show_line(dir, "cmos"), "checksum good");
}

// An external programmer rewrites the whole chip, whatever the file held.
TEST_F(DamagedBoard, ATruncatedChipIsRestoredByTheProgrammer) {
    // A copy of the whole chip is saved before flash.bin is cut short, to program it back
    // afterward.
    harness::write_bytes(temp / "chip.rom", read_bytes(dir / "flash.bin"));
    fs::resize_file(dir / "flash.bin", 1000);
    // The model is still read correctly while flash.bin is short.
    EXPECT_EQ(show_line(dir, "model"), "\"VB-440LX\"");  // the shadow is whole: the board ran before
    const harness::RunResult programmed = run_within({"vboard", "program", dir.string(), (temp / "chip.rom").string()});
    EXPECT_EQ(programmed.exit_code, 0) << programmed.err;
    EXPECT_EQ(show_line(dir, "files"), "whole");
    // pyreload accepts the board once programming has made it whole again.
    EXPECT_EQ(pyreload().exit_code, 0);
}

// board.ini in the shape of something else: never read as settings, never
// waited on, never taken for a board that lost it.
TEST_F(DamagedBoard, ABoardIniThatIsNotAFileIsRefusedAsSuch) {
    struct Case {
        std::function<void(const fs::path&)> replace;
        std::string problem;
    } cases[] = {
        {make_fifo, "is a FIFO, not a regular file"},
        {[](const fs::path& f) { fs::remove(f), fs::create_directory(f); }, "is a directory, not a regular file"},
        {[](const fs::path& f) { link_to(f, "/dev/zero"); }, "is a character device, not a regular file"},
        {[](const fs::path& f) { link_to(f, "nowhere.ini"); }, "is a link that leads nowhere"},
    };
    const std::vector<uint8_t> chip = read_bytes(dir / "flash.bin");
    for (const Case& c : cases) {
        // The lock file is removed before each case, so its absence afterward shows this run did
        // not leave one.
        fs::remove(dir / "board.lock");
        c.replace(dir / "board.ini");
        // The message names board.ini by its full path, then what it is instead of a regular file.
        const std::string problem = (dir / "board.ini").string() + " " + c.problem;
        const harness::RunResult run = pyreload();
        EXPECT_EQ(run.exit_code, 120) << c.problem;
        EXPECT_EQ(run.err, "board: " + problem + "\n");
        // No board.lock is left, so pyreload refused before locking the board.
        EXPECT_FALSE(fs::exists(dir / "board.lock")) << c.problem;
        // show, reset and create each refuse with exit 1 and the same words after their own
        // prefix. create does not write over the board.
        for (const char* command : {"show", "reset", "create"}) {
            const harness::RunResult tool = run_within({"vboard", command, dir.string()});
            EXPECT_EQ(tool.exit_code, 1) << command << " " << c.problem;
            EXPECT_EQ(tool.err, std::string("vboard ") + command + ": " + problem + "\n");
        }
        // The chip image is unchanged by all the refused commands.
        EXPECT_EQ(read_bytes(dir / "flash.bin"), chip);
        // remove_all is used because one case turns board.ini into a directory.
        fs::remove_all(dir / "board.ini");
    }
}

// What vboard create refuses is refused when a hand-edited board.ini comes
// to pyreload, in the same words, and vboard show names it.
TEST_F(DamagedBoard, HandEditedSettingsAreCheckedAsCreateChecksThem) {
    struct Case {
        const char* key;
        const char* value;
        std::string problem;
    } cases[] = {
        {"video", "plaid", "board.ini: video = plaid is not colour or mono"},
        {"pace", "7", "board.ini: pace = 7 is not 0 or 1"},
        {"colour", "blue",
         "board.ini: unknown setting colour (the settings are a20, boot_lockout, chip, cpu_mode, fwh_lockdown, "
         "kbc_reset, lockout_service, pace, power_fail_after, protected_blocks, stuck_bits, video, vpp_low)"},
        {"stuck_bits", "3FFFF:01, 40000:01",
         "board.ini: stuck_bits = 3FFFF:01, 40000:01 is not inside the SST SST39SF020 (offsets 0 to 3FFFFh)"},
        {"protected_blocks", "0x40000",
         "board.ini: protected_blocks = 0x40000 is not inside the SST SST39SF020 (offsets 0 to 3FFFFh)"},
        {"chip", "SST 99XX",
         "board.ini: chip = SST 99XX is not none or a part the board knows (vboard parts lists them)"},
    };
    // Each case appends one line to the board's own settings, so only that one setting is wrong.
    const std::string settings = harness::read_text(dir / "board.ini");
    for (const Case& c : cases) {
        harness::write_text(dir / "board.ini", settings + c.key + " = " + c.value + "\n");
        const harness::RunResult run = pyreload();
        EXPECT_EQ(run.exit_code, 120) << c.key;
        EXPECT_EQ(run.err, "board: " + c.problem + "\n");
        // No last-run.txt appears, so the run was refused before it began a record.
        EXPECT_FALSE(fs::exists(dir / "last-run.txt")) << c.key;
        EXPECT_EQ(show_line(dir, "files"), "damaged: " + c.problem);
        if (std::string(c.key) == "chip") continue;  // vboard create names an unknown part its own way

        const harness::RunResult created =
            run_within({"vboard", "create", (temp / "other").string(), "--set", std::string(c.key) + "=" + c.value});
        EXPECT_EQ(created.exit_code, 1) << c.key;
        EXPECT_EQ(created.err, "vboard create: " + c.problem + "\n") << c.key;
    }
    // The last in-range offset 3FFFF and the spelling "color" are accepted, so the checks above
    // refuse only what is outside the rules.
    harness::write_text(dir / "board.ini", settings + "stuck_bits = 3FFFF:01\nvideo = color\n");
    EXPECT_EQ(pyreload().exit_code, 0);
}

}  // namespace
