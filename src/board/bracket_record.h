#pragma once
// The access brackets of a run, for last-run.txt: each stretch with
// interrupts off and the chip cycles in it, the chip writes made with
// interrupts on, and the identification commands the chip accepted.
#include <cstdint>

namespace board {

// What the processor, the chipset and the bus tell as it happens.
void note_interrupts(bool enabled);
void note_write_enable(bool enabled);
void note_chip_read();
void note_chip_write(uint32_t phys, uint8_t value, bool reached_chip);
void note_identification(bool entered, uint32_t phys, uint8_t value);

// Closes a bracket the run ended in and adds the totals; once, at the end.
void record_brackets();

}  // namespace board
