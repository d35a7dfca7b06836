// The real program on a virtual board: a ROM file whose main module carries
// a malformed code table ends the run during the model check, before the
// chip is touched.
#include <gtest/gtest.h>

#include <algorithm>

#include "module_bytes.h"
#include "support/harness.h"

using lh5_test::Bits;

namespace {

TEST(Lh5Program, BadTableInTheMainModuleEndsTheRunWithOne) {
    harness::TempDir dir;
    const std::string rom = (dir / "board.rom").string();
    const harness::RunResult built =
        harness::run({"romkit", "build", harness::source_path("samples/board256.ini").string(), "-o", rom});
    ASSERT_EQ(built.exit_code, 0) << built.err;
    const std::string board = (dir / "board").string();
    const harness::RunResult created = harness::run({"vboard", "create", board, "--image", rom});
    ASSERT_EQ(created.exit_code, 0) << created.err;

    // The main module stands at the file's start; keep its block size and
    // give the pre-tree three codes of length 1, which overfill the code space.
    std::vector<uint8_t> bad = harness::read_bytes(rom);
    const size_t coded = bad.at(0) + 2u;
    const std::vector<uint8_t> start = Bits()
                                           .put(8, bad.at(coded))
                                           .put(8, bad.at(coded + 1))
                                           .put(5, 3)
                                           .put(3, 1)
                                           .put(3, 1)
                                           .put(3, 1)
                                           .put(2, 0)
                                           .bytes();
    std::copy(start.begin(), start.end(), bad.begin() + static_cast<long>(coded));
    harness::write_bytes(dir / "bad.rom", bad);

    const std::vector<uint8_t> chip_before = harness::read_bytes(dir / "board" / "flash.bin");
    const harness::RunResult run =
        harness::run({"pyreload", "/AUTO:" + (dir / "bad.rom").string(), "/PN"}, {{"PYRELOAD_BOARD", board}});
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_NE(run.out.find("Bad table\n"), std::string::npos) << run.out;
    EXPECT_EQ(harness::read_bytes(dir / "board" / "flash.bin"), chip_before);
}

}  // namespace
