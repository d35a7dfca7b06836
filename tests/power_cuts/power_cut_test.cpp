// Power cuts during an update: wherever the power fails, the board either
// boots (normally or in recovery) and a rerun of the same update leaves the
// chip exactly as the uncut update did, or the cut fell while the boot block
// itself was neither the old one nor the new one, and only then is it dead.
// vboard rehearse runs the full campaign; this is a fixed sample of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "power_cut_kit.h"

namespace {

using namespace power_cuts;

constexpr uint32_t BOOT_BLOCK_SIZE = 0x4000;
constexpr int SPREAD_CUTS = 10;

Bytes boot_block(const Bytes& image) { return Bytes(image.end() - BOOT_BLOCK_SIZE, image.end()); }

class PowerCut : public testing::TestWithParam<Update> {
protected:
    harness::TempDir dir;
};

TEST_P(PowerCut, EveryBoardThatStartsIsRestoredByARerunAndOnlyAHalfWrittenBootBlockIsDead) {
    const fs::path fresh = dir / "fresh";
    make_board(fresh, GetParam());
    const Bytes old_boot = boot_block(harness::read_bytes(fresh / "flash.bin"));
    const Bytes new_boot = boot_block(harness::read_bytes(sample(GetParam().new_rom)));

    const fs::path uncut = dir / "uncut";
    copy_board(fresh, uncut);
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
        const fs::path board = dir / "cut";
        const Cut result = cut_update(fresh, board, GetParam(), cut);
        ASSERT_EQ(result.run.exit_code, POWER_FAILED);
        ASSERT_EQ(result.reset.exit_code, 0) << result.reset.err;
        const Bytes boot = boot_block(harness::read_bytes(board / "flash.bin"));
        if (result.reset.out.starts_with("dead: ")) {
            ++dead;
            EXPECT_TRUE(boot != old_boot && boot != new_boot) << result.reset.out;
            continue;
        }
        EXPECT_TRUE(result.reset.out.starts_with("from the main module") || result.reset.out.starts_with("recovery: "))
            << result.reset.out;
        EXPECT_NE(cut, in_boot_block) << result.reset.out;
        const auto rerun = update(board, GetParam());
        EXPECT_EQ(rerun.exit_code, 0) << rerun.out << rerun.err;
        EXPECT_TRUE(harness::read_bytes(board / "flash.bin") == expected);
        const auto rebooted = harness::run({"vboard", "reset", board.string()});
        EXPECT_TRUE(rebooted.out.starts_with("from the main module")) << rebooted.out;
        EXPECT_NE(rebooted.out.find(std::string("BIOS date ") + GetParam().new_date), std::string::npos)
            << rebooted.out;
    }
    EXPECT_GE(dead, 1);
}

INSTANTIATE_TEST_SUITE_P(Updates, PowerCut, testing::ValuesIn(CAMPAIGN),
                         [](const auto& info) { return test_name(info.param); });

}  // namespace
