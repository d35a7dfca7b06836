#pragma once
// Virtual time of the board: advanced by every cycle and chip operation.
#include <cstdint>

namespace board {

uint64_t vclock_now_ns();
void vclock_advance(uint64_t ns);

// Real-time pacing: when on, advancing sleeps so that virtual time never
// runs ahead of the host's clock (a demo can be watched); off by default.
void vclock_set_pace(bool real_time);

}  // namespace board
