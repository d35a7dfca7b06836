#pragma once
// Firmware state and services the rest of the board reaches.
#include <cstdint>

#include "machine/platform.h"

namespace board {

// The remote-lockout value that interrupt 15h, AX 2502h last set.
uint16_t remote_lockout();

// Per process: the lockout back to 0, and whether the service exists.
void reset_firmware_services(bool lockout_service_present);

// A command byte reaching the SMI command port; returns AL as the handler leaves it.
uint8_t raise_smi(uint8_t command, const FirmwareRegs& regs);

}  // namespace board
