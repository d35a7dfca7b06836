#pragma once
// The devices of one process's machine, built when the process attaches.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "board/chipset.h"
#include "board/cmos_rtc.h"
#include "board/flash_chip.h"
#include "board/keyboard_controller.h"
#include "board/smi_handler.h"
#include "board/sparse_ram.h"

namespace board {

struct Machine {
    explicit Machine(bool a20_stuck, std::span<uint8_t> cmos) : kbc(a20_stuck), cmos(cmos) {}

    SparseRam ram;
    Chipset chipset;
    KeyboardController kbc;
    CmosRtc cmos;
    SmiHandler smi;
    std::unique_ptr<FlashChip> chip;  // empty: no part answers
    bool kbc_reset_ignored = false;
    std::optional<uint64_t> power_fail_after;  // flash write cycles
    uint8_t port_61 = 0;
    // The chip's plain reads as last asked; asked again after every write
    // cycle to the chip, so that array reads cost no call into the chip.
    PlainReads plain_reads;
    bool plain_reads_stale = true;
};

// The attached machine; a use before `attach_firmware` is a board fault.
// Inline, as every cycle needs it.
extern Machine* the_machine;
[[noreturn]] void machine_missing();
inline Machine& machine() {
    if (!the_machine) machine_missing();
    return *the_machine;
}
void install_machine(std::unique_ptr<Machine> machine);

// Fixed costs on the virtual clock.
constexpr uint64_t BUS_CYCLE_NS = 500;
constexpr uint64_t PORT_CYCLE_NS = 1000;

}  // namespace board
