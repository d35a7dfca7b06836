// What the board counts over a whole update, and its virtual time: part of
// what the board promises, so a faster board must land on the same figures.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "machine/board_run.h"

namespace {

struct UpdateCase {
    const char* chip;
    const char* from;
    const char* to;
    std::vector<std::string> figures;  // the record's closing lines, in order
};

// The record's lines from the bus cycles on.
std::vector<std::string> closing_figures(const std::string& record) {
    std::vector<std::string> lines;
    std::istringstream in(record);
    bool counting = false;
    for (std::string line; std::getline(in, line);) {
        counting = counting || line.starts_with("bus cycles:");
        if (counting && line != "exit 0") lines.push_back(line);
    }
    return lines;
}

TEST(UpdateCounts, FixedUpdatesKeepTheirCyclesOperationsAndVirtualTime) {
    const std::vector<UpdateCase> cases = {
        {"SST SST39SF020",
         "board256",
         "board256-new",
         {"bus cycles: 2723781 reads, 338149 writes (338149 reached the chip, 0 kept off by the chipset)",
          "port cycles: 1362036", "chip operations: program 84436, sector-erase 62", "bracket violations: 0",
          "virtual time: 2.893016 s"}},
        {"Intel 82802AB",
         "board512",
         "board512-new",
         {"bus cycles: 1349235 reads, 1856134 writes (1856134 reached the chip, 0 kept off by the chipset)",
          "port cycles: 7031812", "chip operations: block-erase 7, program 115922", "bracket violations: 0",
          "virtual time: 8.634511 s"}},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.chip);
        harness::TempDir dir;
        const auto from = harness::build_path(std::string("samples/") + c.from + ".rom").string();
        const auto to = harness::build_path(std::string("samples/") + c.to + ".rom").string();
        const auto board = board_run::create_board(dir, {"--chip", c.chip, "--image", from});
        const auto run = board_run::pyreload(board, {"/AUTO:" + to});
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_EQ(closing_figures(board_run::record(board)), c.figures);
    }
}

}  // namespace
