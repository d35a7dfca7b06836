// The program in real terminals: tmux panes of the usual sizes, and a pipe
// read while the keys come from the pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// Far above the few seconds a run takes, for a sanitizer build on a loaded
// machine; only a program that never shows its prompt waits this long.
constexpr auto DEADLINE = std::chrono::seconds(240);
constexpr auto POLL = std::chrono::milliseconds(100);
constexpr int COMPARE_FAILURE = 52;

fs::path find_tmux() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        fs::path tmux = fs::path(dir) / "tmux";
        if (!dir.empty() && access(tmux.c_str(), X_OK) == 0) return tmux;
    }
    return {};
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One pane of a tmux server of its own, running `script` under sh; the
// script's last command keeps the pane open for the checks after the run.
class Pane {
public:
    Pane(fs::path tmux, const fs::path& dir, int columns, int lines, const std::string& script)
        : tmux_(std::move(tmux)), socket_(dir / "tmux.socket") {
        harness::write_text(dir / "pane.sh", script + "exec sleep 3600\n");
        auto started = run({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(lines),
                            "sh " + quoted(dir / "pane.sh")});
        EXPECT_EQ(started.exit_code, 0) << started.err;
    }
    ~Pane() { run({"kill-server"}); }
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    std::string capture() { return run({"capture-pane", "-p"}).out; }
    std::string cursor_flag() { return run({"display-message", "-p", "#{cursor_flag}"}).out; }
    void send_key(const std::string& key) { run({"send-keys", key}); }

    // Polls until `ready` holds; false at the deadline.
    static bool wait_for(const std::function<bool()>& ready) {
        const auto end = std::chrono::steady_clock::now() + DEADLINE;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(POLL);
        }
        return true;
    }

private:
    harness::RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {tmux_.string(), "-S", socket_.string(), "-f", "/dev/null"});
        return harness::run(args);
    }

    fs::path tmux_;
    fs::path socket_;
};

class TerminalRun : public testing::Test {
protected:
    void SetUp() override {
        tmux = find_tmux();
        if (tmux.empty()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh --test installs it)";
        board = dir / "board";
        auto created = harness::run({"vboard", "create", board.string(), "--set", "stuck_bits=100:FF"});
        ASSERT_EQ(created.exit_code, 0) << created.err;
    }

    // The update that fails its read-back, with the terminal's mode kept
    // before and after; `tail` follows the program on its command line.
    std::string update_script(const std::string& tail) const {
        const fs::path rom = harness::build_path("samples/board256-new.rom");
        return "cd " + quoted(dir.path()) + "\nstty -g > stty-before\n{ PYRELOAD_BOARD=" + quoted(board) + " " +
            quoted(harness::build_path("pyreload")) + " /AUTO:" + quoted(rom) + "; echo $? > exit-code; }" + tail +
            "\nstty -g > stty-after\ntouch finished\n";
    }

    // Only once the files before it are whole.
    bool finished() const { return fs::exists(dir / "finished"); }

    harness::TempDir dir;
    fs::path tmux;
    fs::path board;
};

TEST_F(TerminalRun, EveryPaneSizeShowsTheErrorAndThePromptThenGivesTheTerminalBack) {
    struct Size {
        int columns;
        int lines;
    };
    // 80 x 25 holds the painted screen; the smaller ones show it as lines.
    for (Size size : {Size{80, 24}, Size{60, 20}, Size{80, 25}}) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.lines));
        fs::remove_all(board);
        ASSERT_EQ(harness::run({"vboard", "create", board.string(), "--set", "stuck_bits=100:FF"}).exit_code, 0);
        for (const char* name : {"stty-before", "stty-after", "exit-code", "finished"}) fs::remove(dir / name);
        Pane pane(tmux, dir.path(), size.columns, size.lines, update_script(""));

        std::string shown;
        ASSERT_TRUE(Pane::wait_for([&] {
            shown = pane.capture();
            return contains(shown, "Press ESC To Continue") || finished();
        })) << shown;
        EXPECT_FALSE(fs::exists(dir / "exit-code")) << "the run ended without waiting\n" << shown;
        EXPECT_TRUE(contains(shown, "   Address (00100h) -- Expected (7Dh), Real (FFh)")) << shown;
        EXPECT_TRUE(contains(shown, "   Error !!! Data Compare Failure")) << shown;
        EXPECT_TRUE(contains(shown, "   Press ESC To Continue")) << shown;

        pane.send_key("Escape");
        ASSERT_TRUE(Pane::wait_for([&] { return finished(); })) << pane.capture();
        EXPECT_EQ(harness::read_text(dir / "exit-code"), std::to_string(COMPARE_FAILURE) + "\n");
        EXPECT_EQ(harness::read_text(dir / "stty-after"), harness::read_text(dir / "stty-before"));
        EXPECT_EQ(pane.cursor_flag(), "1\n");
    }
}

// Standard error's line follows the screen: written while the screen is
// painted, it would land inside it and be painted over.
TEST_F(TerminalRun, ACommandLineErrorShowsBelowTheScreen) {
    const std::string error = "pyreload: nonsense is not an option (options start with / or -)";
    for (int lines : {25, 24}) {
        SCOPED_TRACE("80x" + std::to_string(lines));
        fs::remove(dir / "finished");
        Pane pane(tmux, dir.path(), 80, lines,
                  "PYRELOAD_BOARD=" + quoted(board) + " " + quoted(harness::build_path("pyreload")) +
                      " nonsense\ntouch " + quoted(dir / "finished") + "\n");
        // tmux may show the run's last output a moment after it ended.
        std::string shown;
        const bool error_shown = Pane::wait_for([&] {
            shown = pane.capture();
            return finished() && contains(shown, error);
        });
        ASSERT_TRUE(error_shown) << shown;
        const size_t usage = shown.find("USAGE:  PYRELOAD [options] [@rspFile]");
        ASSERT_NE(usage, std::string::npos) << shown;
        EXPECT_NE(shown.find(error + "\n", usage), std::string::npos) << shown;
    }
}

TEST_F(TerminalRun, PipedWhileTheKeysComeFromThePaneThePromptShowsBeforeTheKey) {
    Pane pane(tmux, dir.path(), 80, 30, update_script(" | tee out.txt"));
    std::string shown;
    ASSERT_TRUE(Pane::wait_for([&] {
        shown = pane.capture();
        return contains(shown, "Press ESC To Continue") || finished();
    })) << shown;
    EXPECT_FALSE(fs::exists(dir / "exit-code")) << "the run ended without waiting\n" << shown;
    EXPECT_TRUE(contains(shown, "   Error !!! Data Compare Failure")) << shown;

    pane.send_key("Escape");
    ASSERT_TRUE(Pane::wait_for([&] { return finished(); })) << pane.capture();
    EXPECT_EQ(harness::read_text(dir / "exit-code"), std::to_string(COMPARE_FAILURE) + "\n");
    EXPECT_EQ(harness::read_text(dir / "stty-after"), harness::read_text(dir / "stty-before"));
    // Every row of the last screen once, from the first used one to the
    // last; the prompt's row went out as it stood during the wait, and once
    // more because the program wrote on behind the prompt.
    std::vector<std::string> rows = harness::screen_rows(board);
    ASSERT_EQ(rows.size(), 25u);
    ASSERT_EQ(rows[24], "   Press ESC To ContinueBlock Erasing -- Done");
    std::string expected;
    for (int row = 0; row < 24; ++row) expected += rows[size_t(row)] + "\n";
    expected += "   Press ESC To Continue\n" + rows[24] + "\n";
    EXPECT_EQ(harness::read_text(dir / "out.txt"), expected);
}

}  // namespace
