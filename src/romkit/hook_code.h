#pragma once
// The board's flash write-enable routines and the record that points the
// program at them.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace romkit {

constexpr uint32_t HOOK_ROUTINE_SIZE = 25;
constexpr uint32_t HOOK_RECORD_SIZE = 30;

// Sets (open) or clears (close) bit 2 of register 4Eh of PCI device 0:7.0.
std::array<uint8_t, HOOK_ROUTINE_SIZE> hook_routine(bool open);

// A routine of `length` bytes: NOPs in front of the real code when longer
// than the code, the plain code otherwise.
std::vector<uint8_t> hook_routine_padded(bool open, uint16_t length);

struct HookRecord {
    uint16_t version = 0x0101;
    uint16_t close_offset = 0, close_segment = 0xF000, close_length = HOOK_ROUTINE_SIZE;
    uint16_t open_offset = 0, open_segment = 0xF000, open_length = HOOK_ROUTINE_SIZE;
};

std::array<uint8_t, HOOK_RECORD_SIZE> hook_record_bytes(const HookRecord& record);

}  // namespace romkit
