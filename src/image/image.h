#pragma once
// ROM file checks and the update procedure, as the driver calls them.
#include <cstdint>

void show_rom_checksum();
void capture_running_model();
uint16_t check_bios_model();     // FFh: no readable main module; bit 0: model differs
uint16_t check_image();          // 0 = go on, else the exit code
uint16_t check_main_checksum();  // 0 = go on, else the exit code (FFFFh reads as 255)
void run_update();
