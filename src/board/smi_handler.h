#pragma once
// The firmware's SMI handler behind port B2h: it receives a DMI block one
// double word at a time (C4h) and files it into the chip's combined
// DMI/ESCD area when the block ends (C5h).
#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>

#include "machine/platform.h"

namespace board {

constexpr uint16_t SMI_COMMAND_PORT = 0xB2;
constexpr uint8_t SMI_BLOCK_DWORD = 0xC4;
constexpr uint8_t SMI_BLOCK_END = 0xC5;

// AL after C5h.
constexpr uint8_t SMI_FILED = 0x80;
constexpr uint8_t SMI_NO_SIGNATURE = 0x81;
constexpr uint8_t SMI_BAD_CHECKSUM = 0x82;
constexpr uint8_t SMI_DOES_NOT_FIT = 0x83;
constexpr uint8_t SMI_BAD_LENGTH = 0x84;

constexpr uint32_t SMI_BLOCK_BASE = 0x00040000;
constexpr uint32_t DMI_BLOCK_SIZE = 4096;

class SmiHandler {
public:
    // One command written to the port; returns AL as the handler leaves it.
    // `chip` is the flash array, written directly as firmware does. `note`
    // receives a line for the run record when a block ends.
    uint8_t command(uint8_t value, const FirmwareRegs& regs, std::span<uint8_t> chip, std::string& note);

private:
    std::array<uint8_t, DMI_BLOCK_SIZE> block_{};
    std::bitset<DMI_BLOCK_SIZE> received_;
    bool outside_ = false;

    uint8_t end_block(std::span<uint8_t> chip, std::string& note);
    bool all_received(uint32_t count) const;
};

// Files a checked DMI block into the combined area's pages, keeping the
// ESCD pages; SMI_FILED or SMI_DOES_NOT_FIT (and then nothing changed).
uint8_t file_dmi_block(std::span<uint8_t> chip, std::span<const uint8_t> block, std::string& note);

}  // namespace board
