#pragma once
// Start-up checks and the firmware services found by them.
#include <array>
#include <cstdint>
#include <span>

constexpr uint16_t HOOK_COPY_SIZE = 1024;

extern uint8_t hook_in_place;
extern uint16_t hook_open_segment, hook_open_offset;
extern uint16_t hook_close_segment, hook_close_offset;
// Far returns (CBh) until the start-up checks copy a routine in.
extern std::array<uint8_t, HOOK_COPY_SIZE> hook_open_copy;
extern std::array<uint8_t, HOOK_COPY_SIZE> hook_close_copy;
extern uint16_t smi_command_port;

void run_startup_checks();
uint16_t enable_a20();
uint16_t in_protected_mode();
uint16_t find_bios_hook();
uint16_t find_smi_port();
uint16_t remote_lockout_query();
uint16_t select_video_buffer();
// Sends the block whose length field (offset 4) is 1 to FFFCh and lies within
// `block`; returns 1 without sending anything otherwise, else 0. The
// handler's status is not passed on.
uint16_t smi_block_transfer(std::span<const uint8_t> block);
