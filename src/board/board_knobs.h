#pragma once
// The settings of board.ini that shape the machine and its faults.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_files.h"
#include "board/flash_chip.h"

namespace board {

struct BoardKnobs {
    std::string chip = "SST SST39SF020";  // a part name, "MFR:DEV", or "none"
    ChipKnobs chip_knobs;
    bool a20_stuck = false;
    bool v86 = false;
    bool lockout_service_absent = false;
    bool kbc_reset_ignored = false;
    std::optional<uint64_t> power_fail_after;
    bool pace = false;
};

// Reads the knobs from `settings` and checks every setting (video too);
// returns why a key, a value or an offset beyond the chip is refused,
// naming what is valid, or an empty text. Offsets and masks are hexadecimal
// ("3F000", "0x3F000" or "3F000h"); counts are decimal.
std::string parse_knobs(const Settings& settings, BoardKnobs& knobs);

// Why `key` is no setting of board.ini, naming the settings, or an empty text.
std::string setting_key_problem(std::string_view key);

}  // namespace board
