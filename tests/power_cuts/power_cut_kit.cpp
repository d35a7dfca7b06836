/*
 * Runs the power-cut campaign's steps through the command-line tools: vboard create makes a board
 * from a sample image, copy_board clones it, update runs pyreload against it through
 * PYRELOAD_BOARD, and chip_write_cycles reads the chip-write count from a run record. cut_update
 * chains these: a fresh copy, a power_fail_after line appended to board.ini, the update, board.ini
 * put back from the fresh board, then vboard reset, so the reset boots without the fail setting.
 */
#include "power_cut_kit.h"

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

namespace power_cuts {

std::string test_name(const Update& update) {
    std::string name = update.part;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

fs::path sample(const std::string& rom) { return harness::build_path("samples/" + rom); }

void make_board(const fs::path& board, const Update& update) {
    const auto created = harness::run(
        {"vboard", "create", board.string(), "--chip", update.part, "--image", sample(update.old_rom).string()});
    ASSERT_EQ(created.exit_code, 0) << created.err;
}

void copy_board(const fs::path& board, const fs::path& copy) {
    // Clearing the destination first lets repeated cuts reuse one path; the lock file is not
    // carried into the copy.
    fs::remove_all(copy);
    fs::copy(board, copy, fs::copy_options::recursive);
    fs::remove(copy / "board.lock");
}

harness::RunResult update(const fs::path& board, const Update& u) {
    return harness::run({"pyreload", "/AUTO:" + sample(u.new_rom).string()}, {{"PYRELOAD_BOARD", board.string()}});
}

uint64_t chip_write_cycles(const std::string& record) {
    const size_t end = record.find(" reached the chip");
    const size_t start = record.rfind('(', end);
    if (end == std::string::npos || start == std::string::npos) return 0;
    // From "(338149 reached the chip" this returns 338149; a record without the phrase gives 0.
    return std::stoull(record.substr(start + 1, end - start - 1));
}

Cut cut_update(const fs::path& fresh, const fs::path& board, const Update& u, uint64_t cut) {
    copy_board(fresh, board);
    harness::write_text(board / "board.ini",
                        harness::read_text(board / "board.ini") + "power_fail_after = " + std::to_string(cut) + "\n");
    Cut result;
    result.run = update(board, u);
    harness::write_text(board / "board.ini", harness::read_text(fresh / "board.ini"));
    result.reset = harness::run({"vboard", "reset", board.string()});
    return result;
}

}  // namespace power_cuts
