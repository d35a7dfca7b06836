// How a run cut short in the middle of a paced update shows on the board:
// killed outright, or ended by a signal the board closes the run for.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <memory>

#include "support/harness.h"
#include "vboard_kit.h"

namespace {

using namespace std::chrono_literals;
using harness::read_bytes;
using harness::read_text;
using vboard_test::Background;
using vboard_test::eventually;
using vboard_test::show_line;

// A run's first line with its numbers and the sign of its time zone
// offset made alike.
std::string run_line_shape(std::string line) {
    for (char& c : line)
        if (std::isdigit(static_cast<unsigned char>(c))) c = '9';
    if (line.size() >= 5 && line[line.size() - 5] == '-') line[line.size() - 5] = '+';
    return line;
}

class PacedUpdate {
public:
    explicit PacedUpdate(const std::filesystem::path& dir) : dir_(dir) {
        const harness::RunResult created = harness::run({"vboard", "create", dir.string(), "--set", "pace=1"});
        EXPECT_EQ(created.exit_code, 0) << created.err;
        const std::vector<uint8_t> before = read_bytes(dir / "flash.bin");
        update_ = std::make_unique<Background>(std::vector<std::string>{"pyreload", "/AUTO:" + rom_.string()},
                                               std::map<std::string, std::string>{{"PYRELOAD_BOARD", dir.string()}},
                                               dir.parent_path());
        // The update's first change to the chip is its first erase; at real
        // time the rest of the update takes seconds.
        chip_changed_ = eventually([&] { return read_bytes(dir / "flash.bin") != before; }, 120s);
    }

    bool chip_changed() const { return chip_changed_; }
    pid_t pid() const { return update_->pid(); }
    std::optional<int> end_with(int signal_number) {
        kill(update_->pid(), signal_number);
        return update_->wait(120s);
    }
    const std::filesystem::path& rom() const { return rom_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path rom_ = harness::build_path("samples/board256-new.rom");
    std::unique_ptr<Background> update_;
    bool chip_changed_ = false;
};

TEST(KilledRun, ShowsAsNotFinishedWithItsProcessAndStart) {
    harness::TempDir temp;
    const auto dir = temp / "board";
    PacedUpdate update(dir);
    ASSERT_TRUE(update.chip_changed());
    const std::string pid = std::to_string(update.pid());
    EXPECT_TRUE(show_line(dir, "last run").starts_with("running now: pid " + pid + ", started "));

    EXPECT_EQ(update.end_with(SIGKILL), 128 + SIGKILL);
    const std::string record = read_text(dir / "last-run.txt");
    const std::string run = record.substr(0, record.find('\n'));
    EXPECT_EQ(run_line_shape(run), run_line_shape("run: pid " + pid + ", started 2000-01-01 00:00:00 +0000")) << record;
    EXPECT_EQ(record,
              run + "\ncommand: " + harness::build_path("pyreload").string() + " /AUTO:" + update.rom().string() +
                  "\nrunning\n");
    EXPECT_EQ(show_line(dir, "last run"), "ended without finishing (killed or crashed): " + run.substr(5));
}

// The flash access in progress is finished first, then the run is closed as
// any other: its screen, its record and the signal that ended it.
TEST(SignalledRun, EndsAfterTheFlashAccessWithItsRecord) {
    struct Case {
        int signal_number;
        const char* ending;
    } cases[] = {{SIGTERM, "ended by SIGTERM"}, {SIGHUP, "ended by SIGHUP"}};
    for (const Case& c : cases) {
        harness::TempDir temp;
        const auto dir = temp / "board";
        PacedUpdate update(dir);
        ASSERT_TRUE(update.chip_changed()) << c.ending;
        EXPECT_EQ(update.end_with(c.signal_number), 128 + c.signal_number) << c.ending;
        const std::string record = read_text(dir / "last-run.txt");
        EXPECT_TRUE(record.ends_with(std::string("\n") + c.ending + "\n")) << record;
        EXPECT_NE(record.find("\nbracket violations: 0\n"), std::string::npos) << record;
        EXPECT_EQ(record.find("open when the run ended"), std::string::npos) << record;
        EXPECT_TRUE(read_text(dir / "last-screen.txt").starts_with("Flash Memory: SST SST39SF020\n")) << c.ending;
        EXPECT_EQ(show_line(dir, "last run"), std::string(c.ending) + ", no reset");
    }
}

}  // namespace
