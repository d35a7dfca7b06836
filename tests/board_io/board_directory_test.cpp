// Where the board lives, how it comes into being, and its lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "board/board_files.h"
#include "child_process.h"
#include "machine/platform.h"
#include "romkit/romkit.h"

namespace {

using board_io_test::run_child;
using harness::read_bytes;
using harness::read_text;

// Tests, each in a fresh child process run through run_child, cover five things: how the board
// directory is found from PYRELOAD_BOARD, XDG_STATE_HOME and HOME; how the first attach creates a
// default board; which directories attach refuses with exit 120; the settings text format; and the
// lock that keeps a second process off a board in use. attach_and_end() is the usual child body:
// it attaches to the board, then ends the process with 0. BoardHolder keeps a board attached in a
// forked child and uses two pipes, one to report that the attach succeeded and one to say when it
// may end.
void attach_and_end() {
    platform_attach();
    end_process(0);
}

TEST(BoardLocation, FollowsTheVariablesInOrder) {
    struct Case {
        const char* board;
        const char* state;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/b/one", "/state", "/home/u", "/b/one"},
        {"", "/state", "/home/u", "/state/pyreload/board"},
        {"", "", "/home/u", "/home/u/.local/state/pyreload/board"},
    };
    // An empty PYRELOAD_BOARD counts as unset and falls to XDG_STATE_HOME/pyreload/board. An empty
    // XDG_STATE_HOME then falls to HOME/.local/state.
    for (const Case& c : cases) {
        auto result = run_child([] { std::fputs(board::board_location().c_str(), stdout); },
                                {{"PYRELOAD_BOARD", c.board}, {"XDG_STATE_HOME", c.state}, {"HOME", c.home}});
        EXPECT_EQ(result.out, c.expected) << c.board << "|" << c.state;
    }
}

TEST(BoardCreation, FirstUseMakesTheDefaultBoardAndSaysSo) {
    harness::TempDir home;
    // run_child clears PYRELOAD_BOARD and XDG_STATE_HOME, so the board is made under HOME.
    auto result = run_child(attach_and_end, {{"HOME", home.path().string()}});
    auto dir = home / ".local/state/pyreload/board";
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err,
              "board: created the default board in " + dir.string() + " (SST SST39SF020, 256 KB, sample BIOS)\n");
    EXPECT_EQ(board::read_settings(dir).at("chip"), "SST SST39SF020");
    // 40000h bytes is the 256 KB chip. CMOS is 128 bytes and shadow.bin is 20000h bytes.
    EXPECT_EQ(read_bytes(dir / "flash.bin"), romkit::sample_image(0x40000));
    EXPECT_EQ(read_bytes(dir / "cmos.bin").size(), 128u);
    EXPECT_EQ(read_bytes(dir / "shadow.bin").size(), 0x20000u);
    EXPECT_FALSE(read_text(dir / "boot.txt").empty());

    // The second run finds it and says nothing.
    auto again = run_child(attach_and_end, {{"HOME", home.path().string()}});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, "");
}

TEST(BoardCreation, NamedDirectoryThatIsNotThereIsCreated) {
    harness::TempDir temp;
    auto dir = temp / "new/board";
    // The missing parent directory "new" is created along with the board.
    auto result = run_child(attach_and_end, {{"PYRELOAD_BOARD", dir.string()}});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("created the default board in " + dir.string()), std::string::npos);
    EXPECT_TRUE(board::is_board(dir));
}

TEST(BoardCreation, DirectoryHoldingOtherThingsIsRefused) {
    harness::TempDir temp;
    harness::write_text(temp / "notes.txt", "mine\n");
    auto result = run_child(attach_and_end, {{"PYRELOAD_BOARD", temp.path().string()}});
    EXPECT_EQ(result.exit_code, 120);
    EXPECT_EQ(result.err, "board: " + temp.path().string() + " is not empty; a board needs a directory of its own\n");
    // The refusal comes before any board file or the lock is written.
    EXPECT_FALSE(std::filesystem::exists(temp / "flash.bin"));
    EXPECT_FALSE(std::filesystem::exists(temp / "board.lock"));
}

TEST(BoardCreation, BoardThatLostItsSettingsIsRefusedAndItsChipKept) {
    harness::TempDir temp;
    auto dir = temp / "board";
    // Created as vboard creates it, never run: only the board's own files.
    ASSERT_EQ(run_child([&] { board::create_default_board(dir); }).exit_code, 0);
    // Filled with 5Ah so that a kept chip can be told apart from a recreated sample image.
    std::vector<uint8_t> chip(0x40000, 0x5A);
    harness::write_bytes(dir / "flash.bin", chip);
    std::filesystem::remove(dir / "board.ini");
    auto result = run_child(attach_and_end, {{"PYRELOAD_BOARD", dir.string()}});
    EXPECT_EQ(result.exit_code, 120);
    EXPECT_EQ(
        result.err,
        "board: " + dir.string() + " holds a board without its board.ini; restore board.ini or empty the directory\n");
    EXPECT_EQ(read_bytes(dir / "flash.bin"), chip);
}

TEST(BoardCreation, DamagedBoardIsRefusedWithItsReason) {
    harness::TempDir temp;
    auto dir = temp / "board";
    ASSERT_EQ(run_child(attach_and_end, {{"PYRELOAD_BOARD", dir.string()}}).exit_code, 0);
    // 100 bytes where 128 are expected; the reason names the file and both sizes.
    harness::write_bytes(dir / "cmos.bin", std::vector<uint8_t>(100));
    auto result = run_child(attach_and_end, {{"PYRELOAD_BOARD", dir.string()}});
    EXPECT_EQ(result.exit_code, 120);
    EXPECT_EQ(result.err, "board: board file " + (dir / "cmos.bin").string() + " is 100 bytes, not 128\n");
}

TEST(BoardSettings, ReadsKeyValueLinesAndWritesThemBack) {
    // Lines starting with # or ;, blank lines and lines without '=' are dropped. Keys and values
    // are trimmed, but inner spaces are kept.
    auto settings = board::parse_settings("# a board\n chip =  SST SST39SF020  \nvideo=mono\n\nnonsense\n; x = y\n");
    EXPECT_EQ(settings, (board::Settings{{"chip", "SST SST39SF020"}, {"video", "mono"}}));
    EXPECT_EQ(board::format_settings(settings), "chip = SST SST39SF020\nvideo = mono\n");
    EXPECT_EQ(board::parse_settings(board::format_settings(settings)), settings);
}

// A child that holds the board until the test lets it go.
class BoardHolder {
public:
    // The child blocks on the release pipe after reporting through `ready`. read() returns end of
    // file only when the parent closes its write end.
    explicit BoardHolder(const std::filesystem::path& dir) {
        int ready[2];
        if (pipe(ready) || pipe(release_)) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            setenv("PYRELOAD_BOARD", dir.c_str(), 1);
            platform_attach();
            char byte = 1;
            // Exit 3 if the child cannot report, so the parent sees end of file and attached_
            // stays false.
            if (write(ready[1], &byte, 1) != 1) _exit(3);
            if (read(release_[0], &byte, 1) < 0) _exit(3);
            end_process(0);
        }
        close(ready[1]);
        close(release_[0]);
        char byte = 0;
        // False when the child ended before writing, for example after a refused attach.
        attached_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~BoardHolder() {
        // Closing the write end releases the child, which then ends the process; waitpid reaps it
        // before the test goes on.
        close(release_[1]);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool attached() const { return attached_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool attached_ = false;
};

TEST(BoardLock, SecondProcessRefusesWhileTheFirstRuns) {
    harness::TempDir temp;
    auto dir = temp / "board";
    {
        BoardHolder first(dir);
        ASSERT_TRUE(first.attached());
        // While the holder is attached, a second process fails with 120 and the vboard tool with
        // 1, each with its own prefix.
        auto second = run_child(attach_and_end, {{"PYRELOAD_BOARD", dir.string()}});
        EXPECT_EQ(second.exit_code, 120);
        EXPECT_EQ(second.err, "board: the board " + dir.string() + " is in use by another process\n");
        auto tool = harness::run({"vboard", "read", dir.string(), "-o", (temp / "chip.bin").string()});
        EXPECT_EQ(tool.exit_code, 1);
        EXPECT_EQ(tool.err, "vboard read: the board " + dir.string() + " is in use by another process\n");
    }
    // The holder's scope has ended, so the lock is released and an attach succeeds.
    EXPECT_EQ(run_child(attach_and_end, {{"PYRELOAD_BOARD", dir.string()}}).exit_code, 0);
}

}  // namespace

namespace {

TEST(BoardFiles, ChipBytesAreInTheFileAtOnceEvenWhenTheProcessIsKilled) {
    harness::TempDir temp;
    auto dir = temp / "board";
    auto result = run_child(
        [] {
            platform_attach();
            board::flash_bytes()[5] = 0x12;
            board::cmos_bytes()[0x2E] = 0x34;
            // SIGKILL skips end_process, so the bytes can only be in the files if they were
            // written there at once. run_child reports 128 + 9.
            kill(getpid(), SIGKILL);
        },
        {{"PYRELOAD_BOARD", dir.string()}});
    EXPECT_EQ(result.exit_code, 128 + SIGKILL);
    EXPECT_EQ(read_bytes(dir / "flash.bin")[5], 0x12);
    EXPECT_EQ(read_bytes(dir / "cmos.bin")[0x2E], 0x34);
    EXPECT_EQ(run_child(attach_and_end, {{"PYRELOAD_BOARD", dir.string()}}).exit_code, 0);  // lock gone with it
}

TEST(BoardFiles, KeyboardControllerResetLeavesItsBootAccount) {
    harness::TempDir temp;
    auto dir = temp / "board";
    ASSERT_EQ(run_child(attach_and_end, {{"PYRELOAD_BOARD", dir.string()}}).exit_code, 0);
    std::string first_boot = read_text(dir / "boot.txt");
    auto result = run_child(
        [] {
            platform_attach();
            // Output of FEh to port 64h resets through the keyboard controller.
            port_out8(0x64, 0xFE);
            end_process(5);
        },
        {{"PYRELOAD_BOARD", dir.string()}});
    // Exit 0 although the body asks for 5: the process ends at the reset, and the record closes
    // with "exit 0".
    EXPECT_EQ(result.exit_code, 0);
    std::string record = read_text(dir / "last-run.txt");
    std::string boot = read_text(dir / "boot.txt");
    EXPECT_NE(boot, first_boot);
    // The record carries the new boot account after "boot: ".
    EXPECT_NE(record.find("\nboot: " + boot), std::string::npos) << record << boot;
    EXPECT_TRUE(record.ends_with("\nexit 0\n"));
}

}  // namespace
