#pragma once
// What the program knows of each identified part beyond its name: its size,
// the family that writes it and the numbers that family works with. One row
// per (chip_type, chip_variant) pair the device table can set.
#include <cstdint>
#include <span>

struct ChipPart;

// A family's erase-and-program algorithm: 0, or the exit code the engine ends
// the process with.
using WriteFamily = uint16_t (*)(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t no_erase);

// Lock registers a part powers up with set, cleared before it is written.
enum class LockRegisters : uint8_t { none, lpc_32k, lpc_64k };

// Flags of a row.
constexpr uint8_t PART_WINDOW_256K = 0x01;       // commands reach it through the fixed 256 KB window
constexpr uint8_t PART_KEEPS_PARAMETERS = 0x02;  // the parameter blocks survive the 96 KB block's erase
constexpr uint8_t PART_WHOLE_CHIP = 0x04;        // a changed boot block takes the whole-chip update

struct ChipPart {
    uint16_t type;
    uint16_t variant;
    uint32_t size;
    WriteFamily write;              // nullptr: the program does not write this part
    uint32_t step;                  // page, sector or block the family works in
    uint32_t region_step;           // what offsets and lengths of an erasing write keep
    uint32_t region_step_no_erase;  // the same for a write without erase
    LockRegisters lock;
    std::span<const uint32_t> blocks;  // upper ends of unequal blocks, bottom up; empty when uniform
    uint8_t flags;
};

// The row of a type and variant, or nullptr for no known chip.
const ChipPart* chip_part(uint16_t type, uint16_t variant);
// The row of the chip identification found.
const ChipPart* current_part();
