#pragma once
// Start-up checks and the firmware services found by them.
#include <cstdint>

constexpr uint16_t HOOK_COPY_SIZE = 1024;

extern uint8_t hook_in_place;
extern uint16_t hook_open_segment, hook_open_offset;
extern uint16_t hook_close_segment, hook_close_offset;
extern uint8_t hook_open_copy[HOOK_COPY_SIZE];
extern uint8_t hook_close_copy[HOOK_COPY_SIZE];
extern uint16_t smi_command_port;

void run_startup_checks();
uint16_t enable_a20();
uint16_t in_protected_mode();
uint16_t find_bios_hook();
uint16_t find_smi_port();
uint16_t remote_lockout_query();
uint16_t select_video_buffer();
void smi_block_transfer(const uint8_t* block);
