#pragma once
// Virtual time of the board: advanced by every cycle and chip operation.
#include <cstdint>

namespace board {

uint64_t vclock_now_ns();
void vclock_advance(uint64_t ns);

}  // namespace board
