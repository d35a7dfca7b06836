/*
 * Rehearses power cuts by starting pyreload and vboard on copies of a board inside a temporary
 * directory. run_rehearsal makes a fresh copy with its cut and pacing settings removed, then runs
 * the update uncut to learn its write-cycle count, final chip and region map. rehearse_cuts then
 * hands the cut points to one worker thread per core. Each cut copies the fresh board, adds
 * power_fail_after, runs pyreload, reads the interrupted operation, restores board.ini, reboots
 * with vboard reset and, unless the board is dead, reruns the update and compares the chip.
 */
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "board/board_files.h"
#include "romkit/image_report.h"
#include "vboard/rehearsal.h"

extern char** environ;

namespace vboard {

namespace {

namespace fs = std::filesystem;

// Only these board files are copied into each copy; last-run.txt and output.txt come from the runs
// themselves.
constexpr const char* COPIED_FILES[] = {"board.ini", "flash.bin", "cmos.bin", "shadow.bin", "boot.txt"};
// Markers read from pyreload's last-run.txt. The cycle count follows the last "(" before
// CYCLES_END, and the operation name and hex offset follow LAST_OPERATION and AT_OFFSET.
constexpr std::string_view CYCLES_END = " reached the chip";
constexpr std::string_view LAST_OPERATION = ", the last chip operation ";
constexpr std::string_view AT_OFFSET = " at chip offset ";

// The programs the rehearsal runs: pyreload beside this vboard (else on
// PATH), and this vboard itself for the reboots.
struct Programs {
    std::string pyreload;
    bool pyreload_on_path = false;
    std::string vboard;
};

Programs find_programs() {
    std::error_code ec;
    // /proc/self/exe gives the running vboard's path, used both to look for pyreload beside it and
    // to start vboard again for resets.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw std::runtime_error("cannot find this program's own file (/proc/self/exe)");
    const fs::path beside = self.parent_path() / "pyreload";
    // A pyreload beside vboard is preferred over one on PATH. The flag chooses posix_spawn or
    // posix_spawnp.
    if (access(beside.c_str(), X_OK) == 0) return {beside.string(), false, self.string()};
    return {"pyreload", true, self.string()};
}

std::vector<std::string> environment_for(const fs::path& board) {
    std::vector<std::string> environment;
    // Any inherited PYRELOAD_BOARD is dropped, so each child sees exactly one, pointing at its
    // copy.
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with("PYRELOAD_BOARD=")) environment.emplace_back(*variable);
    environment.push_back("PYRELOAD_BOARD=" + board.string());
    return environment;
}

// Runs a program on `board` with no input and its output into `output`;
// returns its exit code (128 + the signal that ended it).
int run_on_board(const std::string& program, bool on_path, const std::vector<std::string>& arguments,
                 const fs::path& board, const fs::path& output) {
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> environment = environment_for(board);
    std::vector<char*> argv, envp;
    // The pointers borrow argv_text and environment, which live until the spawn returns.
    // const_cast only matches the spawn signatures.
    for (const std::string& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in order, so stdout is opened on the output file first and stderr then
    // duplicates it, sending both to the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int error = on_path ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data())
                              : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    int status = 0;
    // waitpid is retried on EINTR, which the stop-signal handlers can cause because they are
    // installed without SA_RESTART.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("cannot wait for ") + program + ": " + std::strerror(errno));
    }
    // A normal exit gives its own code; a death by signal gives 128 plus the signal number, so
    // SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The last non-empty line of a run's output, to say why it failed.
std::string last_line(const fs::path& output) {
    std::string text;
    try {
        // A missing or unreadable output file yields an empty reason rather than a second error.
        text = board::read_regular_file(output);
    } catch (const std::exception&) {
        return {};
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // When there is no newline, rfind returns npos and npos + 1 wraps to 0, so a single-line text
    // is taken whole.
    const std::string line = text.substr(text.rfind('\n') + 1);
    // min keeps substr in range when find_first_not_of returns npos for an empty line.
    return line.substr(std::min(line.size(), line.find_first_not_of(' ')));
}

void copy_board(const fs::path& from, const fs::path& to) {
    fs::create_directory(to);
    for (const char* name : COPIED_FILES)
        if (fs::exists(from / name)) fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
}

// The board's files as they are, with the rehearsal's own settings: no cut
// of the owner's, and no pacing to real time, which changes nothing but the wait.
void take_fresh_copy(const fs::path& board, const fs::path& fresh) {
    if (!board::is_board(board)) throw std::runtime_error(board.string() + " is not a board (no board.ini)");
    if (board::board_in_use(board))
        throw std::runtime_error("the board " + board.string() + " is in use by another process");
    board::Settings settings = board::read_settings(board);
    const std::vector<std::string> problems = board::board_file_problems(board, settings);
    // Only the first problem is reported.
    if (!problems.empty()) throw std::runtime_error("the board is damaged: " + problems.front());
    copy_board(board, fresh);
    // Removing power_fail_after keeps the owner's cut from interrupting the uncut run, and leaves
    // each cut free to append its own.
    settings.erase("power_fail_after");
    settings["pace"] = "0";
    board::write_file_atomic(fresh / "board.ini", board::format_settings(settings));
}

uint64_t chip_write_cycles(const std::string& record) {
    const size_t end = record.find(CYCLES_END);
    const size_t start = record.rfind('(', end);
    if (end == std::string::npos || start == std::string::npos) return 0;
    // strtoull reads the digits right after the "(" and stops at the first non-digit. A missing
    // marker or "(" gives 0, which run_rehearsal treats as nothing written.
    return std::strtoull(record.c_str() + start + 1, nullptr, 10);
}

// The chip operation the power failure interrupted, from the run's record.
void read_last_operation(const std::string& record, const std::vector<romkit::MapRegion>& regions, CutResult& result) {
    const size_t kind_at = record.find(LAST_OPERATION);
    if (kind_at == std::string::npos) return;
    const size_t kind_start = kind_at + LAST_OPERATION.size();
    const size_t offset_at = record.find(AT_OFFSET, kind_start);
    if (offset_at == std::string::npos) return;
    // The operation is the text between the two markers. A record missing either marker leaves the
    // operation empty, which phase_text reports as before any erase or program.
    result.operation = record.substr(kind_start, offset_at - kind_start);
    // The offset is read as hexadecimal.
    const uint32_t offset = uint32_t(std::strtoul(record.c_str() + offset_at + AT_OFFSET.size(), nullptr, 16));
    for (const romkit::MapRegion& region : regions) {
        // Only these kinds are named in the report. Because the loop keeps overwriting, the last
        // matching region in the list wins when regions overlap.
        const bool kept_apart = region.kind == romkit::RegionKind::boot_block ||
            region.kind == romkit::RegionKind::dmi_area || region.kind == romkit::RegionKind::escd_area ||
            region.kind == romkit::RegionKind::combined_area;
        // Comparing offset - region.offset with the length avoids computing offset + length in
        // uint32_t.
        if (kept_apart && offset >= region.offset && offset - region.offset < region.length)
            result.region = region.kind;
    }
}

BootOutcome boot_outcome(const std::string& account) {
    // Only the boot account's leading word decides; anything not starting with "dead: " or
    // "recovery: " counts as normal.
    if (account.starts_with("dead: ")) return BootOutcome::dead;
    if (account.starts_with("recovery: ")) return BootOutcome::recovery;
    return BootOutcome::normal;
}

// The board's own data in `chip` equals that in `expected`, area by area.
bool areas_equal(const std::vector<uint8_t>& chip, const std::vector<uint8_t>& expected,
                 const std::vector<romkit::MapRegion>& regions, romkit::RegionKind kind) {
    // A chip of a different size cannot be compared region by region, so it counts as not kept.
    if (chip.size() != expected.size()) return false;
    for (const romkit::MapRegion& region : regions) {
        // combined_area regions count toward both the DMI and the ESCD check.
        if (region.kind != kind && region.kind != romkit::RegionKind::combined_area) continue;
        if (!std::equal(chip.begin() + region.offset, chip.begin() + region.offset + region.length,
                        expected.begin() + region.offset))
            return false;
    }
    return true;
}

// State that every worker thread reads but none writes. regions points into the Rehearsal being
// built and is set only after the uncut run.
struct Campaign {
    const RehearsalPlan& plan;
    Programs programs;
    fs::path work;
    fs::path fresh;
    std::vector<std::string> update_arguments;
    std::vector<uint8_t> expected;
    const std::vector<romkit::MapRegion>* regions = nullptr;
};

CutResult rehearse_cut(const Campaign& c, uint64_t cut, const fs::path& dir) {
    CutResult result;
    result.cut = cut;
    copy_board(c.fresh, dir);
    const fs::path output = dir / "output.txt";
    // The cut is appended to the fresh board.ini as a power_fail_after line. The fresh copy has
    // none, so the key appears only once.
    board::write_file_atomic(
        dir / "board.ini",
        board::read_regular_file(c.fresh / "board.ini") + "power_fail_after = " + std::to_string(cut) + "\n");
    result.exit_code = run_on_board(c.programs.pyreload, c.programs.pyreload_on_path, c.update_arguments, dir, output);
    read_last_operation(board::read_regular_file(dir / "last-run.txt"), *c.regions, result);
    // Putting the fresh board.ini back lets the reset and the rerun run with no power cut.
    fs::copy_file(c.fresh / "board.ini", dir / "board.ini", fs::copy_options::overwrite_existing);

    const int reset = run_on_board(c.programs.vboard, false, {"reset", dir.string()}, dir, output);
    // A failed reset throws, which stops the whole rehearsal through rehearse_cuts. The last line
    // of its output gives the reason.
    if (reset != 0) throw std::runtime_error("vboard reset failed on a copy: " + last_line(output));
    result.outcome = boot_outcome(board::read_boot_account(dir));
    // A dead board gets no rerun, so rerun, restored and both kept flags stay false.
    if (result.outcome != BootOutcome::dead) {
        result.rerun = true;
        result.rerun_exit =
            run_on_board(c.programs.pyreload, c.programs.pyreload_on_path, c.update_arguments, dir, output);
        const std::vector<uint8_t> chip = board::read_file(dir / "flash.bin");
        // restored compares the whole chip with the uncut result. DMI and ESCD are compared
        // separately, so they can be kept even when the chip differs elsewhere.
        result.restored = chip == c.expected;
        result.dmi_kept = areas_equal(chip, c.expected, *c.regions, romkit::RegionKind::dmi_area);
        result.escd_kept = areas_equal(chip, c.expected, *c.regions, romkit::RegionKind::escd_area);
    }
    // Each copy is removed once its result is taken, so besides fresh and uncut there is at most
    // one copy per worker.
    fs::remove_all(dir);
    return result;
}

// Set by SIGINT, SIGTERM or SIGHUP: no new cut starts, and the rehearsal
// ends with its temporary directory removed.
volatile std::sig_atomic_t stop_signal = 0;

// Records the signal number, which the workers and throw_if_stopped check after the handler
// returns.
extern "C" void note_stop(int signal) { stop_signal = signal; }

// Installs note_stop for the three signals while a rehearsal runs and restores the previous
// handlers when destroyed.
struct StopOnSignals {
    struct sigaction previous[3]{};
    static constexpr int SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};
    StopOnSignals() {
        struct sigaction action {};
        action.sa_handler = note_stop;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i) sigaction(SIGNALS[i], &action, &previous[i]);
    }
    ~StopOnSignals() {
        for (int i = 0; i < 3; ++i) sigaction(SIGNALS[i], &previous[i], nullptr);
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
};

void throw_if_stopped() {
    // sigabbrev_np gives the name without "SIG", e.g. "INT", so the message reads "stopped by
    // SIGINT".
    if (stop_signal) throw std::runtime_error(std::string("stopped by SIG") + sigabbrev_np(stop_signal));
}

unsigned core_count() {
    cpu_set_t set;
    // The affinity mask counts only the CPUs this process may run on. hardware_concurrency is the
    // fallback, and a 0 from it becomes 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void rehearse_cuts(const Campaign& c, Rehearsal& rehearsal) {
    // results is sized before the threads start, so each worker writes only its own slot and needs
    // no lock.
    const std::vector<uint64_t> cuts = cut_points(rehearsal.total, c.plan.cuts);
    rehearsal.results.resize(cuts.size());
    std::atomic<size_t> next = 0;
    std::atomic<bool> failed = false;
    std::exception_ptr first_failure;
    std::mutex failure_lock;
    auto worker = [&] {
        // next hands out each index exactly once across threads. After a failure or a stop signal,
        // workers take no new cut but finish the one under way.
        for (size_t i = next++; i < cuts.size() && !failed && !stop_signal; i = next++) {
            try {
                rehearsal.results[i] = rehearse_cut(c, cuts[i], c.work / ("cut-" + std::to_string(i)));
            } catch (...) {
                const std::lock_guard guard(failure_lock);
                // Only the first failure is kept; exchange makes every later one see failed
                // already set.
                if (!failed.exchange(true)) first_failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    // No more threads than cuts. Both counts are at least 1, so at least one worker starts.
    for (unsigned w = 0; w < std::min<size_t>(core_count(), cuts.size()); ++w) workers.emplace_back(worker);
    for (std::thread& t : workers) t.join();
    // When both happen, the stop signal is reported rather than a worker's failure.
    throw_if_stopped();
    if (first_failure) std::rethrow_exception(first_failure);
}

// The temporary directory, removed however the rehearsal ends.
struct WorkDirectory {
    fs::path path;
    WorkDirectory() {
        // mkdtemp fills in the XXXXXX in place, so the buffer becomes the directory's name.
        std::string pattern = (fs::temp_directory_path() / "vboard-rehearse-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary directory: " + std::string(std::strerror(errno)));
        path = pattern;
    }
    // The error_code form of remove_all does not throw, so this destructor cannot throw during
    // unwinding.
    ~WorkDirectory() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;
};

}  // namespace

std::vector<uint64_t> cut_points(uint64_t total, uint32_t cuts) {
    std::vector<uint64_t> points;
    // The middle of stretch i is (2i+1)*total/(2*cuts), rounded down. With total 1000 and 4 cuts,
    // the points are 125, 375, 625 and 875.
    for (uint64_t i = 0; i < cuts; ++i) points.push_back((2 * i + 1) * total / (2 * uint64_t(cuts)));
    return points;
}

Rehearsal run_rehearsal(const RehearsalPlan& plan) {
    // Declared first, so the handlers are in place before any child starts and are restored only
    // after the work directory is gone.
    const StopOnSignals stop;
    const WorkDirectory work;
    Campaign c{plan, find_programs(), work.path, work.path / "fresh", {}, {}, nullptr};
    take_fresh_copy(plan.board, c.fresh);
    c.update_arguments.push_back("/AUTO:" + fs::absolute(plan.rom).string());
    c.update_arguments.insert(c.update_arguments.end(), plan.options.begin(), plan.options.end());

    const fs::path uncut = work.path / "uncut";
    copy_board(c.fresh, uncut);
    // The uncut run on its own copy sets the reference: its cycle count places the cut points, and
    // its chip is what every rerun must match.
    const int code =
        run_on_board(c.programs.pyreload, c.programs.pyreload_on_path, c.update_arguments, uncut, uncut / "output.txt");
    // Checked before the exit code, so a stop during the uncut run reports the signal rather than
    // a pyreload failure.
    throw_if_stopped();
    if (code != 0)
        throw std::runtime_error("the update itself fails on this board (pyreload exit " + std::to_string(code) +
                                 "): " + last_line(uncut / "output.txt"));
    Rehearsal rehearsal;
    rehearsal.total = chip_write_cycles(board::read_regular_file(uncut / "last-run.txt"));
    // A record without the cycle marker also gives zero, so it stops here as well.
    if (rehearsal.total == 0) throw std::runtime_error("the update wrote nothing to the chip; there is nothing to cut");
    c.expected = board::read_file(uncut / "flash.bin");
    rehearsal.chip_size = uint32_t(c.expected.size());
    rehearsal.regions = romkit::image_regions(c.expected, romkit::read_image_report(c.expected));
    // The pointer into rehearsal.regions is used only inside rehearse_cuts, before rehearsal is
    // returned.
    c.regions = &rehearsal.regions;
    rehearse_cuts(c, rehearsal);
    return rehearsal;
}

}  // namespace vboard
