#pragma once
// The processor state the board keeps: the interrupt flag, control
// register 0 and whether ES holds the flat 4 GB data segment.
#include <cstdint>
#include <span>
#include <string>

namespace board {

bool interrupts_enabled();
void set_interrupts(bool enabled);

// Power-up state of a process: interrupts on, real-mode ES, CR0 with
// bit 0 set when the program runs under a virtual-8086 monitor.
void reset_cpu(bool v86);

// Bus cycles above 1 MB are allowed; otherwise `flat_segment_problem` says why not.
bool flat_segment_open();
std::string flat_segment_problem();

// Why the descriptor at `selector` is no flat 4 GB writable data segment,
// or an empty text; `crash` is set where loading it would already fault.
std::string check_flat_descriptor(std::span<const uint8_t, 6> gdtr_image, std::span<const uint8_t> table,
                                  uint16_t selector, bool& crash);

}  // namespace board
