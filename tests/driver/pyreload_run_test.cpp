/*
 * Runs the built program as a separate process against a virtual board that the vboard tool
 * creates in a temporary directory, with PYRELOAD_BOARD pointing the program at it. Each test
 * checks the exit code, standard output and standard error, and board runs also check the saved
 * last screen: screen_rows gives its text and attribute reads a cell's colour byte from
 * last-screen.bin. Tests that reach the chip call create_board first; remove_chip and the --set
 * options change the board's settings before the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "support/harness.h"

namespace {

// Runs of the real program on a virtual board of its own.
class PyreloadRun : public ::testing::Test {
protected:
    harness::TempDir dir;

    std::string board() const { return (dir / "board").string(); }

    // keys goes to harness::run for tests whose run waits for a key.
    harness::RunResult pyreload(std::vector<std::string> arguments, const std::string& keys = "") {
        arguments.insert(arguments.begin(), "pyreload");
        return harness::run(arguments, {{"PYRELOAD_BOARD", board()}}, keys);
    }

    void create_board() {
        harness::RunResult created = harness::run({"vboard", "create", board()});
        ASSERT_EQ(created.exit_code, 0) << created.err;
    }

    // The chip taken off a board that has booted: its BIOS still runs, but
    // no part answers on the bus.
    void remove_chip() {
        std::string settings = harness::read_text(dir / "board" / "board.ini");
        size_t line = settings.find("chip");
        ASSERT_NE(line, std::string::npos);
        // Replaces from the first occurrence of "chip" to the end of that line with "chip = none".
        settings.replace(line, settings.find('\n', line) - line, "chip = none");
        harness::write_text(dir / "board" / "board.ini", settings);
    }

    // Rows of the board's last screen as text, trailing blanks cut.
    std::vector<std::string> screen_rows() const { return harness::screen_rows(dir / "board"); }

    // The first screen row that reads `text`, or -1.
    int row_reading(const std::string& text) const {
        std::vector<std::string> rows = screen_rows();
        for (size_t row = 0; row < rows.size(); ++row) {
            if (rows[row] == text) return static_cast<int>(row);
        }
        return -1;
    }

    uint8_t attribute(size_t row, size_t col) const {
        // Cells are two bytes, character then attribute, 80 per row: row 1, column 3 is byte (80 +
        // 3) × 2 + 1 = 167.
        return harness::read_bytes(dir / "board" / "last-screen.bin").at((row * 80 + col) * 2 + 1);
    }
};

std::string device_list() {
    std::string text;
    for (const std::string& piece : EXPECTED_DEVICE_PIECES) text += piece;
    return text;
}

TEST_F(PyreloadRun, DeviceListIsAllItWrites) {
    harness::RunResult run = pyreload({"/DEV"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, device_list());
}

TEST_F(PyreloadRun, HelpOptionsWriteTheUsageText) {
    for (const char* option : {"/?", "-h", "/H", "--help"}) {
        harness::RunResult run = pyreload({option});
        EXPECT_EQ(run.exit_code, 0) << option;
        EXPECT_EQ(run.out, EXPECTED_USAGE) << option;
    }
}

TEST_F(PyreloadRun, CommandLineErrorsWriteTheUsageTextAndNameTheArgument) {
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{}, "no options given"},
        {{"/X"}, "unknown option /X"},
        {{"/FOO"}, "unknown option /FOO"},
        {{"/AUTO", "bios.rom"}, "/AUTO needs ':' and a file name"},
        {{"/dump"}, "/DUMP needs ':' and a file name"},
        {{"/CD"}, "unknown option /CD"},
        {{"/DXX:value"}, "unknown option /DXX:value"},
        {{"/DUS:123"}, "/DUS:123: not a value this item takes"},
        {{"/T0101:" + std::string(73, 'v')},
         "/T0101:" + std::string(73, 'v') + " is not /Txxxx:string (four hex digits, at most 79 characters in all)"},
        {{"/UUID"}, "/UUID needs ':' and a seed"},
        {{"/C", "bios.bin"}, "bios.bin is not an option (options start with / or -)"},
        {{"/C", "/AUTO:" + std::string(114, 'n')}, "argument 2 is longer than 119 characters"},
        {{"@" + (dir / "absent.rsp").string()},
         "cannot open response file " + (dir / "absent.rsp").string() + ": No such file or directory"},
    };
    // The board is created after the cases, which only need dir's path.
    create_board();
    for (const Case& c : cases) {
        harness::RunResult run = pyreload(c.arguments);
        EXPECT_EQ(run.exit_code, 76) << ::testing::PrintToString(c.arguments);
        // The missing response file prints no usage, so only its exit code and error line are
        // checked.
        if (!c.reason.starts_with("cannot open")) {
            EXPECT_EQ(run.out, EXPECTED_USAGE) << ::testing::PrintToString(c.arguments);
        }
        EXPECT_EQ(run.err, "pyreload: " + c.reason + "\n") << ::testing::PrintToString(c.arguments);
    }
    // A /T option of 79 characters is still taken.
    EXPECT_NE(pyreload({"/T0101:" + std::string(72, 'v')}).exit_code, 76);
}

TEST_F(PyreloadRun, StartupChecksComeBeforeTheCommandLine) {
    // In v86 mode the program stops with 13 before reading options, even for /DEV and /?.
    harness::RunResult created = harness::run({"vboard", "create", board(), "--set", "cpu_mode=v86"});
    ASSERT_EQ(created.exit_code, 0) << created.err;
    const std::vector<std::vector<std::string>> cases = {{}, {"/X"}, {"/DEV"}, {"/?"}};
    for (const auto& arguments : cases) {
        harness::RunResult run = pyreload(arguments);
        EXPECT_EQ(run.exit_code, 13) << ::testing::PrintToString(arguments);
        EXPECT_EQ(run.out, "\n ERROR! This Program can't run under protected Mode.")
            << ::testing::PrintToString(arguments);
    }
}

TEST_F(PyreloadRun, ResponseFileCarriesOptions) {
    // CRLF lines, a # comment, a dash line and leading blanks; none of them causes an error, and
    // only /DEV takes effect.
    harness::write_text(dir / "opts.rsp", "# devices\r\n----\r\n   /DEV\r\n");
    harness::RunResult run = pyreload({"@" + (dir / "opts.rsp").string()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, device_list());
}

TEST_F(PyreloadRun, NestedResponseFileIsRefused) {
    harness::write_text(dir / "inner.rsp", "/DEV\n");
    harness::write_text(dir / "outer.rsp", "@" + (dir / "inner.rsp").string() + "\n");
    harness::RunResult run = pyreload({"@" + (dir / "outer.rsp").string()});
    // The nested file ends the run with its own message and no usage.
    EXPECT_EQ(run.exit_code, 76);
    EXPECT_EQ(run.out, "Already in response file mode.\n");
}

TEST_F(PyreloadRun, UnknownChipEndsWith30AfterTheChipLine) {
    create_board();
    remove_chip();
    harness::RunResult run = pyreload({"/C"});
    EXPECT_EQ(run.exit_code, 30);
    EXPECT_EQ(run.out, "Flash Memory: UNKNOWN\n");
    std::vector<std::string> rows = screen_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "Flash Memory: UNKNOWN");
    // "Flash Memory: " is 14 characters, so UNKNOWN spans columns 14 to 20 in 47h while the label
    // keeps 07h.
    EXPECT_EQ(attribute(0, 0), 0x07);
    EXPECT_EQ(attribute(0, 14), 0x47);
    EXPECT_EQ(attribute(0, 20), 0x47);
}

TEST_F(PyreloadRun, ClearCmosAndResetShareARow) {
    create_board();
    harness::RunResult run = pyreload({"/C", "/RESET"});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    std::vector<std::string> rows = screen_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Flash Memory: SST SST39SF020");
    // Both messages share row 1, with no space between them.
    EXPECT_EQ(rows[1], "   CMOS has been cleared.Reset the machine.");
}

TEST_F(PyreloadRun, ResetMessageWaitsForAKeyOnTheNextRow) {
    create_board();
    // The typed "x" ends the wait for a key.
    harness::RunResult run = pyreload({"/RESETMESSAGE"}, "x");
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    std::vector<std::string> rows = screen_rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[2], "   Remove diskette from A drive and press any key to reboot.");
}

TEST_F(PyreloadRun, DumpWinsOverAutoAndNeverOpensTheRomFile) {
    create_board();
    std::string dump = (dir / "chip.bin").string();
    harness::RunResult run = pyreload({"/AUTO:" + (dir / "absent.rom").string(), "/DUMP:" + dump});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    // Exit 0 with an absent ROM file shows the file is never opened once /DUMP is given.
    EXPECT_EQ(harness::read_bytes(dump), harness::read_bytes(dir / "board" / "flash.bin"));
}

// The board's own chip image as the ROM file would be erased while it is read.
TEST_F(PyreloadRun, TheBoardsOwnChipImageIsNoRomFile) {
    create_board();
    const std::filesystem::path chip = dir / "board" / "flash.bin";
    const std::vector<uint8_t> before = harness::read_bytes(chip);
    harness::RunResult run = pyreload({"/AUTO:" + chip.string()});
    EXPECT_EQ(run.exit_code, 54) << run.out << run.err;
    EXPECT_GE(row_reading("   Error !!! File Open Failure."), 1);
    // Exit 54 is reached with the chip unchanged.
    EXPECT_EQ(harness::read_bytes(chip), before);
}

struct RomFileCase {
    const char* what;
    std::string rom;  // written here when it names no sample
    int size;         // bytes of the written file; -1: none, -2: a directory
    std::vector<std::string> options;
    const char* message;
    int exit_code;
};

TEST_F(PyreloadRun, RomFileThatCannotBeUsedEndsTheRun) {
    create_board();
    const std::string own = (dir / "rom").string();
    const std::vector<RomFileCase> cases = {
        {"missing", own, -1, {}, "Error !!! File Open Failure.", 54},
        {"directory", own, -2, {}, "Error !!! File Open Failure.", 54},
        {"not whole 128 KB", own, 131072 + 128, {}, "Error !!! File Size Failure.", 53},
        {"128 KB with /CDMI on 256 KB",
         harness::build_path("samples/board128.rom").string(),
         0,
         {"/CDMI"},
         "Error !!! File size should be the same as flash size.",
         53},
    };
    for (const RomFileCase& c : cases) {
        // Clears the previous case's file or directory.
        std::filesystem::remove_all(own);
        // Size 0 writes nothing, for the case that names a sample file instead.
        if (c.size > 0) harness::write_bytes(own, std::vector<uint8_t>(c.size, 0xFF));
        if (c.size == -2) std::filesystem::create_directory(own);
        std::vector<std::string> arguments = c.options;
        arguments.push_back("/AUTO:" + c.rom);
        harness::RunResult run = pyreload(arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.what << '\n' << run.out << run.err;
        int row = row_reading(std::string("   ") + c.message);
        ASSERT_GE(row, 1) << c.what << '\n' << run.out;
        // Column 3 is the message's first character, after three blanks; it must be shown in 47h.
        EXPECT_EQ(attribute(row, 3), 0x47) << c.what;
    }
}

TEST_F(PyreloadRun, ModelCheckRefusesAnotherBoardsBios) {
    create_board();
    harness::RunResult run = pyreload({"/PN", "/AUTO:" + harness::build_path("samples/other256.rom").string()});
    EXPECT_EQ(run.exit_code, 56);
    EXPECT_TRUE(run.out.starts_with("The BIOS Model doesn't match with the one currently used.")) << run.out;
}

TEST_F(PyreloadRun, ModelCheckRefusesAFileWithoutMainBios) {
    create_board();
    // 262144 bytes is 256 KB of FFh, the board's size.
    harness::write_bytes(dir / "blank.rom", std::vector<uint8_t>(262144, 0xFF));
    harness::RunResult run = pyreload({"/PN", "/AUTO:" + (dir / "blank.rom").string()});
    EXPECT_EQ(run.exit_code, 56);
    EXPECT_TRUE(run.out.starts_with("The file is not VORN's BIOS.")) << run.out;
}

TEST_F(PyreloadRun, ModelAndChecksumOptionsNeedARomFile) {
    create_board();
    // Without /AUTO neither option takes effect; only the chip line is printed.
    harness::RunResult run = pyreload({"/PN", "/CHECK"});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "Flash Memory: SST SST39SF020\n");
}

// A chip that does not hold the file must never be started by the reset options.
TEST_F(PyreloadRun, CompareFailureEndsWith52InsteadOfResetting) {
    const std::filesystem::path rom = harness::build_path("samples/board256-new.rom");
    constexpr uint32_t STUCK_AT = 0x100;  // inside the main module, so in the main range
    // The file's byte at 100h is not FFh, so a cell stuck at FFh there makes the compare fail.
    ASSERT_NE(harness::read_bytes(rom).at(STUCK_AT), 0xFF);
    for (const char* option : {"/RESET", "/RESETMESSAGE"}) {
        // A fresh board for each option, so one run's state never carries into the next.
        std::filesystem::remove_all(board());
        harness::RunResult created = harness::run({"vboard", "create", board(), "--set", "stuck_bits=100:FF"});
        ASSERT_EQ(created.exit_code, 0) << created.err;
        const std::string boot_before = harness::read_text(dir / "board" / "boot.txt");

        harness::RunResult run = pyreload({"/AUTO:" + rom.string(), option}, "x");
        EXPECT_EQ(run.exit_code, 52) << option << '\n' << run.out << run.err;
        // boot.txt unchanged and no "reset:" in the run record show no reboot took place.
        EXPECT_EQ(harness::read_text(dir / "board" / "boot.txt"), boot_before) << option;
        const std::string record = harness::read_text(dir / "board" / "last-run.txt");
        EXPECT_EQ(record.find("reset:"), std::string::npos) << option;
        EXPECT_NE(record.find("exit 52\n"), std::string::npos) << option;
        std::vector<std::string> rows = screen_rows();
        auto at = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
            return row.find("No reset: the chip does not hold the ROM file.") != std::string::npos;
        });
        ASSERT_NE(at, rows.end()) << option;
        const size_t row = size_t(at - rows.begin());
        // The refusal text is shown in 47h, and no row may offer a reset.
        EXPECT_EQ(attribute(row, rows[row].find("No reset")), 0x47) << option;
        for (const std::string& text : rows) EXPECT_EQ(text.find("Reset the machine."), std::string::npos) << option;
    }
}

}  // namespace
