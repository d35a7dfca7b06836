#pragma once
// Power-up and reset of the board: the chip's main BIOS into the shadow,
// the ACPI copy into RAM, CMOS defaults; and per-process attachment.
#include <string>
#include <string_view>

namespace board {

// Boots the board from its chip as POST would; returns a one-line account.
std::string boot_board();

// True when the boot the account tells of found no boot block to start.
bool board_is_dead(std::string_view boot_account);

// Rebuilds what each process finds in RAM since the last boot.
void attach_firmware();

}  // namespace board
