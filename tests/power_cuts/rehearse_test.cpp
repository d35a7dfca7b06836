// vboard rehearse against the campaign taken step by step: the same cut
// points give the same boots and the same reruns; the board rehearsed on is
// left byte for byte as it was; a cut in the boot block's write is dead and
// one in the main range boots in recovery and is restored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "power_cut_kit.h"

namespace {

using namespace power_cuts;

// The cut-point formula below divides by this, so it must equal the --cuts given to the rehearsal.
constexpr uint32_t CAMPAIGN_CUTS = 10;
// Also the base for the expected dead percentage and the SVG's cut and rerun counts.
constexpr uint32_t DEFAULT_BOARD_CUTS = 50;

// Splits on '\n'; a final newline gives no empty last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One line of --each: the cut, the boot after it, what the rerun did.
struct CutLine {
    // The cut point, and the update's exit code in that cut.
    uint64_t cut = 0;
    int exit_code = 0;
    std::string phase, boot, rerun;
};

// Only trailing spaces are removed; an all-space field becomes empty.
std::string trimmed(const std::string& text) {
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::vector<CutLine> cut_lines(const std::string& report) {
    std::vector<CutLine> cuts;
    for (const std::string& line : lines_of(report)) {
        CutLine c;
        unsigned long long cut = 0;
        // --each lines use fixed columns: the cut and exit code lead, the phase fills columns 18
        // to 47, the boot 50 to 57, the rerun runs from 60 on. Lines shorter than 60 characters or
        // not starting with two numbers, such as headings, are skipped.
        if (line.size() < 60 || std::sscanf(line.c_str(), "%llu %d", &cut, &c.exit_code) != 2) continue;
        c.cut = cut;
        c.phase = trimmed(line.substr(18, 30));
        c.boot = trimmed(line.substr(50, 8));
        c.rerun = line.substr(60);
        cuts.push_back(c);
    }
    return cuts;
}

// A row of the table by phase: cuts, normal, recovery, dead, restored.
using Row = std::vector<unsigned>;

std::map<std::string, Row> phase_rows(const std::string& report) {
    std::map<std::string, Row> rows;
    for (const std::string& line : lines_of(report)) {
        // Table rows put the phase name in the first 30 columns, a space in column 30, then five
        // counts; a line where sscanf finds fewer counts is dropped, and a later row with the same
        // name replaces an earlier one.
        if (line.size() < 31 || line[30] != ' ') continue;
        Row row(5);
        if (std::sscanf(line.c_str() + 30, "%u %u %u %u %u", &row[0], &row[1], &row[2], &row[3], &row[4]) == 5)
            rows[trimmed(line.substr(0, 30))] = row;
    }
    // Looking up a missing phase with operator[] inserts an empty Row, which is why callers check
    // empty() before indexing.
    return rows;
}

uint64_t uncut_cycles(const std::string& report) {
    unsigned long long cycles = 0;
    for (const std::string& line : lines_of(report))
        if (std::sscanf(line.c_str(), "uncut: %llu write cycles", &cycles) == 1) return cycles;
    return 0;
}

// Turns the reset's opening words into the word the --each boot column uses; "?" for anything
// else.
const char* boot_word(const std::string& account) {
    if (account.starts_with("dead: ")) return "dead";
    if (account.starts_with("recovery: ")) return "recovery";
    if (account.starts_with("from the main module")) return "normal";
    return "?";
}

class RehearseCampaign : public testing::TestWithParam<Update> {
protected:
    harness::TempDir dir;
};

TEST_P(RehearseCampaign, GivesTheCampaignsOutcomesAtTheSameCutPoints) {
    const fs::path fresh = dir / "fresh";
    make_board(fresh, GetParam());
    // The rehearsal runs first, on the fresh board; every cut is then replayed by hand with
    // cut_update and compared with its --each line.
    const auto rehearsal = harness::run({"vboard", "rehearse", fresh.string(), sample(GetParam().new_rom).string(),
                                         "--cuts", std::to_string(CAMPAIGN_CUTS), "--each"});
    ASSERT_EQ(rehearsal.exit_code, 0) << rehearsal.err;
    const std::vector<CutLine> lines = cut_lines(rehearsal.out);
    ASSERT_EQ(lines.size(), CAMPAIGN_CUTS) << rehearsal.out;

    const fs::path uncut = dir / "uncut";
    copy_board(fresh, uncut);
    ASSERT_EQ(update(uncut, GetParam()).exit_code, 0);
    const Bytes expected = harness::read_bytes(uncut / "flash.bin");
    const uint64_t total = chip_write_cycles(harness::read_text(uncut / "last-run.txt"));
    // The rehearsal must report the same uncut write-cycle count as the update run by hand.
    EXPECT_EQ(uncut_cycles(rehearsal.out), total) << rehearsal.out;

    // Tallies in Row order, cuts, normal, recovery, dead, restored, to compare with the
    // rehearsal's "all" row.
    Row all(5);
    for (uint32_t i = 0; i < CAMPAIGN_CUTS; ++i) {
        // The midpoints of CAMPAIGN_CUTS equal slices of the uncut run, in integer division: with
        // total 338149, i = 0 gives 16907 and i = 9 gives 6424831 / 20 = 321241.
        const uint64_t cut = (2 * i + 1) * total / (2 * CAMPAIGN_CUTS);
        SCOPED_TRACE("power_fail_after = " + std::to_string(cut));
        // Every cut reuses dir / "cut", which copy_board clears first.
        const Cut result = cut_update(fresh, dir / "cut", GetParam(), cut);
        ASSERT_EQ(result.reset.exit_code, 0) << result.reset.err;
        const std::string boot = boot_word(result.reset.out);
        std::string rerun = "-";
        // A dead board gets no rerun and keeps "-", as the rehearsal prints it.
        if (boot != "dead") {
            const auto again = update(dir / "cut", GetParam());
            const bool restored = harness::read_bytes(dir / "cut" / "flash.bin") == expected;
            // e.g. "restored (exit 0)"; the rehearsal's rerun column only has to start with this
            // text.
            rerun = std::string(restored ? "restored" : "differs") + " (exit " + std::to_string(again.exit_code) + ")";
            // So restored counts only among boots that were not dead.
            all[4] += restored;
        }
        EXPECT_EQ(lines[i].cut, cut);
        EXPECT_EQ(lines[i].exit_code, result.run.exit_code);
        EXPECT_EQ(lines[i].boot, boot) << result.reset.out;
        EXPECT_TRUE(lines[i].rerun.starts_with(rerun)) << lines[i].rerun;
        ++all[0];
        all[1] += boot == "normal";
        all[2] += boot == "recovery";
        all[3] += boot == "dead";
    }
    EXPECT_EQ(phase_rows(rehearsal.out)["all"], all) << rehearsal.out;
}

INSTANTIATE_TEST_SUITE_P(Updates, RehearseCampaign, testing::ValuesIn(CAMPAIGN),
                         [](const auto& info) { return test_name(info.param); });

// Each top-level entry's name mapped to its bytes, so a board can be compared before and after
// byte for byte.
std::map<std::string, Bytes> files_of(const fs::path& board) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(board))
        files[entry.path().filename()] = harness::read_bytes(entry.path());
    return files;
}

// The SVG through Python's XML parser: its root, its cut marks and reruns,
// and the phases its bands name.
std::string svg_outline(const fs::path& svg) {
    // Prints the root tag, the count of cut circles, the count of rerun rects, then each phase
    // rect's title text; root and ns are names the script gets from read_svg_with_python.
    return harness::read_svg_with_python(svg,
                                         "print(root.tag)\n"
                                         "print(sum(1 for c in root.iter(ns + 'circle') if c.get('class') == 'cut'))\n"
                                         "print(sum(1 for r in root.iter(ns + 'rect') if r.get('class') == 'rerun'))\n"
                                         "for r in root.iter(ns + 'rect'):\n"
                                         "    if r.get('class') == 'phase': print(r.find(ns + 'title').text)\n");
}

TEST(RehearseDefaultBoard, LeavesTheBoardAsItWasAndTellsADeadBootBlockFromARestoredMainRange) {
    harness::TempDir dir;
    const fs::path board = dir / "board";
    const fs::path work = dir / "tmp";
    fs::create_directory(work);
    // No --chip gives the default board; the rehearsal gets no board argument and finds it through
    // PYRELOAD_BOARD.
    ASSERT_EQ(harness::run({"vboard", "create", board.string()}).exit_code, 0);
    const auto before = files_of(board);
    const fs::path svg = dir / "cuts.svg";
    const auto rehearsal = harness::run({"vboard", "rehearse", sample("board256-new.rom").string(), "--cuts",
                                         std::to_string(DEFAULT_BOARD_CUTS), "--svg", svg.string()},
                                        {{"PYRELOAD_BOARD", board.string()}, {"TMPDIR", work.string()}});
    ASSERT_EQ(rehearsal.exit_code, 0) << rehearsal.err;
    EXPECT_TRUE(files_of(board) == before);
    EXPECT_TRUE(fs::is_empty(work)) << "the copies are left behind";

    auto rows = phase_rows(rehearsal.out);
    EXPECT_EQ(rows["all"][0], DEFAULT_BOARD_CUTS) << rehearsal.out;
    const Row boot_block = rows["program in boot block"];
    ASSERT_FALSE(boot_block.empty()) << rehearsal.out;
    EXPECT_GT(boot_block[0], 0u);
    // Index 3 is dead and index 0 is cuts: each cut in this phase must leave a dead board.
    EXPECT_EQ(boot_block[3], boot_block[0]) << "every cut in the boot block's write is dead";
    const Row main_range = rows["program in main range"];
    ASSERT_FALSE(main_range.empty()) << rehearsal.out;
    EXPECT_GT(main_range[2], 0u) << "cuts in the main range boot in recovery";
    EXPECT_EQ(main_range[3], 0u);
    // Index 4 is restored, which must match the phase's cut count.
    EXPECT_EQ(main_range[4], main_range[0]) << "and a rerun restores every one";
    const unsigned dead = rows["all"][3];
    char share[128];
    // Builds the summary's opening with the same formatting, e.g. 3 dead of 50 gives "dead board:
    // 6.0% of the run (3 of 50 cuts; write cycles about "; what follows is not checked.
    std::snprintf(share, sizeof share, "dead board: %.1f%% of the run (%u of %u cuts; write cycles about ",
                  100.0 * dead / DEFAULT_BOARD_CUTS, dead, DEFAULT_BOARD_CUTS);
    EXPECT_NE(rehearsal.out.find(share), std::string::npos) << rehearsal.out;
    EXPECT_NE(rehearsal.out.find("\nverdict: a cut during "), std::string::npos) << rehearsal.out;
    EXPECT_NE(rehearsal.out.find("(program in boot block) leaves a dead board"), std::string::npos) << rehearsal.out;

    const std::vector<std::string> outline = lines_of(svg_outline(svg));
    ASSERT_GE(outline.size(), 4u);
    EXPECT_EQ(outline[0], "{http://www.w3.org/2000/svg}svg");
    EXPECT_EQ(outline[1], std::to_string(DEFAULT_BOARD_CUTS));
    // Only cuts that did not leave a dead board get a rerun, so reruns equal cuts minus dead.
    EXPECT_EQ(outline[2], std::to_string(DEFAULT_BOARD_CUTS - dead));
    // Phase titles start at the fourth line of the outline.
    EXPECT_NE(std::find(outline.begin() + 3, outline.end(), "program in boot block"), outline.end());
    EXPECT_NE(std::find(outline.begin() + 3, outline.end(), "program in main range"), outline.end());
}

// A cut's copy shows in the rehearsal's directory inside `work`.
bool cut_appears(const fs::path& work) {
    // Polls up to 6000 times at 10 ms, about a minute, one level below work for an entry whose
    // name starts with "cut-"; the error_code overloads keep a directory vanishing mid-scan from
    // throwing, and the next poll tries again.
    for (int tries = 0; tries < 6000; ++tries) {
        std::error_code ec;
        for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec))
            for (fs::directory_iterator inner(it->path(), ec); !ec && inner != end; inner.increment(ec))
                if (inner->path().filename().string().starts_with("cut-")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(RehearseStop, SigtermStopsItBetweenCutsAndRemovesTheCopies) {
    harness::TempDir dir;
    const fs::path board = dir / "board";
    const fs::path work = dir / "tmp";
    fs::create_directory(work);
    ASSERT_EQ(harness::run({"vboard", "create", board.string()}).exit_code, 0);
    const std::string vboard = harness::build_path("vboard").string();
    const std::string rom = sample("board256-new.rom").string();
    const std::string err = (dir / "err.txt").string();
    const std::string tmpdir = "TMPDIR=" + work.string();
    // 100000 cuts keep the rehearsal running long enough to be signalled in the middle of it.
    std::vector<const char*> argv = {vboard.c_str(), "rehearse", board.c_str(), rom.c_str(),
                                     "--cuts",       "100000",   nullptr};
    // The child's whole environment is TMPDIR, so its copies go into work.
    const char* envp[] = {tmpdir.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is discarded; standard error goes to err.txt so its exact text can be
    // checked.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn returns the child's pid at once, which the SIGTERM below needs while the
    // rehearsal runs.
    ASSERT_EQ(
        posix_spawn(&pid, vboard.c_str(), &actions, nullptr, const_cast<char**>(argv.data()), const_cast<char**>(envp)),
        0);
    posix_spawn_file_actions_destroy(&actions);
    // The signal is sent only once a cut's copy exists, so it reaches a rehearsal that has started
    // cutting.
    EXPECT_TRUE(cut_appears(work)) << "no cut started";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit with status 1, not death by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(harness::read_text(err), "vboard rehearse: stopped by SIGTERM\n");
    EXPECT_TRUE(fs::is_empty(work)) << "the copies are left behind";
}

struct Refusal {
    std::vector<std::string> words;
    int exit_code;
    const char* says;
};

TEST(RehearseRefusals, SayWhatIsWrongAndRunNothing) {
    harness::TempDir dir;
    const fs::path board = dir / "board";
    ASSERT_EQ(harness::run({"vboard", "create", board.string()}).exit_code, 0);
    const std::string rom = sample("board256-new.rom").string();
    // Usage errors exit 2, a bad board or ROM exits 1, and none may print to standard output.
    const Refusal cases[] = {
        {{}, 2, "which ROMFILE?"},
        {{board.string()}, 2, "which ROMFILE?"},
        {{board.string(), rom, "--cuts", "0"}, 2, "--cuts takes a count from 1 to 1000000, not 0"},
        {{board.string(), rom, "--cuts", "ten"}, 2, "--cuts takes a count"},
        {{board.string(), rom, "--cuts"}, 2, "--cuts needs a count"},
        {{board.string(), rom, "--fast"}, 2, "unknown option --fast"},
        {{dir.path().string(), rom}, 1, "is not a board"},
        {{board.string(), (dir / "missing.rom").string()}, 1, "cannot read"},
        // A 512 KB image on a 256 KB chip: the update itself fails.
        {{board.string(), sample("board512-new.rom").string(), "--cuts", "2"},
         1,
         "the update itself fails on this board (pyreload exit 53): Error !!! File Size Failure."},
    };
    // One snapshot before all cases, compared after them, shows that no refused run changed the
    // board.
    const auto before = files_of(board);
    for (const Refusal& c : cases) {
        // Each case's words follow "vboard rehearse"; the first case runs it with no arguments at
        // all.
        std::vector<std::string> argv = {"vboard", "rehearse"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        const auto result = harness::run(argv);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
    EXPECT_TRUE(files_of(board) == before);
}

}  // namespace
