#pragma once
// Virtual time of the board: advanced by every cycle and chip operation.
#include <cstdint>

namespace board {

// The clock's state, here so that every cycle's reading and advance are inline.
struct VirtualClock {
    uint64_t now_ns = 0;
    bool pacing = false;
    // Host time only moves on, so no sleep can be due before virtual time
    // passes this mark; the host clock is not read on every cycle.
    uint64_t pace_check_at = 0;
};
extern VirtualClock the_virtual_clock;

void vclock_keep_pace();

inline uint64_t vclock_now_ns() { return the_virtual_clock.now_ns; }

inline void vclock_advance(uint64_t ns) {
    VirtualClock& clock = the_virtual_clock;
    clock.now_ns += ns;
    if (clock.pacing && clock.now_ns > clock.pace_check_at) vclock_keep_pace();
}

// Real-time pacing: when on, advancing sleeps so that virtual time never
// runs ahead of the host's clock (a demo can be watched); off by default.
void vclock_set_pace(bool real_time);

}  // namespace board
