#pragma once
// The power-cut campaign's steps, as the tests take them by hand: a board
// made from an old image, copies of it, an update cut after N write cycles,
// the boot that follows. The cut test and the rehearsal test share them, so
// the rehearsal is held to exactly what the campaign does.
#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace power_cuts {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int POWER_FAILED = 121;

struct Update {
    const char* part;
    const char* old_rom;
    const char* new_rom;
    const char* new_date;
};

inline void PrintTo(const Update& update, std::ostream* os) { *os << update.part; }

// One part of each write path: sectors, firmware-hub blocks, a whole-chip
// erase for a new boot block, and page writes.
constexpr std::array<Update, 4> CAMPAIGN = {{
    {"SST SST39SF020", "board256.rom", "board256-new.rom", "11/02/99"},
    {"Intel 82802AB", "board512.rom", "board512-new.rom", "02/04/02"},
    {"ATMEL AT49F002T", "board256.rom", "board256-new.rom", "11/02/99"},
    {"ATMEL AT29C020A", "board256.rom", "board256-new.rom", "11/02/99"},
}};

// The part's name as a test name.
std::string test_name(const Update& update);

fs::path sample(const std::string& rom);

// A board with the update's part holding its old image.
void make_board(const fs::path& board, const Update& update);

// A copy of `board` at `copy`, without the lock file.
void copy_board(const fs::path& board, const fs::path& copy);

// pyreload /AUTO:NEW on the board.
harness::RunResult update(const fs::path& board, const Update& u);

// Write cycles that reached the chip, from a run's last-run.txt.
uint64_t chip_write_cycles(const std::string& record);

// The update on a copy of `fresh` at `board`, its power cut after `cut`
// write cycles; the board's settings put back and the board reset.
struct Cut {
    harness::RunResult run;
    harness::RunResult reset;  // the boot after the cut
};
Cut cut_update(const fs::path& fresh, const fs::path& board, const Update& u, uint64_t cut);

}  // namespace power_cuts
