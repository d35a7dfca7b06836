#pragma once
// ROM file checks and the update procedure, as the driver calls them.
#include <cstdint>

constexpr uint32_t MODEL_FIELD = 17;  // 16 characters and the NUL

// The running BIOS's model string, captured before the options are read.
extern char running_bios_model[MODEL_FIELD];

void show_rom_checksum();
void capture_running_model();
uint16_t check_bios_model();     // FFh: no readable main module; bit 0: model differs
uint16_t check_image();          // 0 = go on, else the exit code
uint16_t check_main_checksum();  // 0 = go on, else the exit code (FFFFh reads as 255)
void run_update();
