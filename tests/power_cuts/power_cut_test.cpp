// Power cuts during an update: wherever the power fails, the board either
// boots (normally or in recovery) and a rerun of the same update leaves the
// chip exactly as the uncut update did, or the cut fell while the boot block
// itself was neither the old one nor the new one, and only then is it dead.
// bench/power-cuts runs the full campaign; this is a fixed sample of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t BOOT_BLOCK_SIZE = 0x4000;
constexpr int SPREAD_CUTS = 10;
constexpr int POWER_FAILED = 121;

struct Update {
    const char* part;
    const char* old_rom;
    const char* new_rom;
    const char* new_date;
};

void PrintTo(const Update& update, std::ostream* os) { *os << update.part; }

Bytes boot_block(const Bytes& image) { return Bytes(image.end() - BOOT_BLOCK_SIZE, image.end()); }

uint64_t chip_write_cycles(const std::string& record) {
    const size_t end = record.find(" reached the chip");
    const size_t start = record.rfind('(', end);
    if (end == std::string::npos || start == std::string::npos) return 0;
    return std::stoull(record.substr(start + 1, end - start - 1));
}

harness::RunResult update(const fs::path& board, const Update& u) {
    return harness::run({"pyreload", "/AUTO:" + harness::build_path(std::string("samples/") + u.new_rom).string()},
                        {{"PYRELOAD_BOARD", board.string()}});
}

class PowerCut : public testing::TestWithParam<Update> {
protected:
    harness::TempDir dir;

    fs::path fresh_board() {
        const fs::path board = dir / "fresh";
        const auto created = harness::run({"vboard", "create", board.string(), "--chip", GetParam().part, "--image",
                                           harness::build_path(std::string("samples/") + GetParam().old_rom).string()});
        EXPECT_EQ(created.exit_code, 0) << created.err;
        return board;
    }

    fs::path copy_of(const fs::path& board, const std::string& name) {
        const fs::path copy = dir / name;
        fs::remove_all(copy);
        fs::copy(board, copy, fs::copy_options::recursive);
        fs::remove(copy / "board.lock");
        return copy;
    }
};

TEST_P(PowerCut, EveryBoardThatStartsIsRestoredByARerunAndOnlyAHalfWrittenBootBlockIsDead) {
    const fs::path fresh = fresh_board();
    const Bytes old_boot = boot_block(harness::read_bytes(fresh / "flash.bin"));
    const Bytes new_boot = boot_block(harness::read_bytes(harness::build_path(std::string("samples/") + GetParam().new_rom)));

    const fs::path uncut = copy_of(fresh, "uncut");
    ASSERT_EQ(update(uncut, GetParam()).exit_code, 0);
    const Bytes expected = harness::read_bytes(uncut / "flash.bin");
    const uint64_t total = chip_write_cycles(harness::read_text(uncut / "last-run.txt"));
    ASSERT_GT(total, 0u);

    std::vector<uint64_t> cuts;
    for (int i = 0; i < SPREAD_CUTS; ++i) cuts.push_back((2 * i + 1) * total / (2 * SPREAD_CUTS));
    // The boot block is written last on every path: one cut inside its write.
    const uint64_t in_boot_block = total - total / 100;
    cuts.push_back(in_boot_block);

    int dead = 0;
    for (const uint64_t cut : cuts) {
        SCOPED_TRACE("power_fail_after = " + std::to_string(cut));
        const fs::path board = copy_of(fresh, "cut");
        harness::write_text(board / "board.ini",
                            harness::read_text(board / "board.ini") + "power_fail_after = " + std::to_string(cut) + "\n");
        ASSERT_EQ(update(board, GetParam()).exit_code, POWER_FAILED);
        harness::write_text(board / "board.ini", harness::read_text(fresh / "board.ini"));

        const auto reset = harness::run({"vboard", "reset", board.string()});
        ASSERT_EQ(reset.exit_code, 0) << reset.err;
        const Bytes boot = boot_block(harness::read_bytes(board / "flash.bin"));
        if (reset.out.starts_with("dead: ")) {
            ++dead;
            EXPECT_TRUE(boot != old_boot && boot != new_boot) << reset.out;
            continue;
        }
        EXPECT_TRUE(reset.out.starts_with("from the main module") || reset.out.starts_with("recovery: ")) << reset.out;
        EXPECT_NE(cut, in_boot_block) << reset.out;
        const auto rerun = update(board, GetParam());
        EXPECT_EQ(rerun.exit_code, 0) << rerun.out << rerun.err;
        EXPECT_TRUE(harness::read_bytes(board / "flash.bin") == expected);
        const auto rebooted = harness::run({"vboard", "reset", board.string()});
        EXPECT_TRUE(rebooted.out.starts_with("from the main module")) << rebooted.out;
        EXPECT_NE(rebooted.out.find(std::string("BIOS date ") + GetParam().new_date), std::string::npos) << rebooted.out;
    }
    EXPECT_GE(dead, 1);
}

INSTANTIATE_TEST_SUITE_P(Updates, PowerCut,
                         testing::Values(Update{"SST SST39SF020", "board256.rom", "board256-new.rom", "11/02/99"},
                                         Update{"Intel 82802AB", "board512.rom", "board512-new.rom", "02/04/02"},
                                         Update{"ATMEL AT49F002T", "board256.rom", "board256-new.rom", "11/02/99"},
                                         Update{"ATMEL AT29C020A", "board256.rom", "board256-new.rom", "11/02/99"}),
                         [](const auto& info) {
                             std::string name = info.param.part;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

}  // namespace
