/*
 * Paces virtual time against the host's steady clock. vclock_set_pace records a common starting
 * point for both clocks. vclock_keep_pace runs from vclock_advance once virtual time passes
 * pace_check_at, and it sleeps off any lead larger than the slack.
 */
#include "board/virtual_clock.h"

#include <chrono>
#include <thread>

namespace board {

namespace {

uint64_t pace_start_virtual = 0;
std::chrono::steady_clock::time_point pace_start_real;

// Sleeping for every cycle would cost more than the cycle; catch up in steps.
constexpr uint64_t PACE_SLACK_NS = 2'000'000;

}  // namespace

constinit VirtualClock the_virtual_clock;

void vclock_keep_pace() {
    const uint64_t now_ns = the_virtual_clock.now_ns;
    const auto real = std::chrono::steady_clock::now() - pace_start_real;
    const auto real_ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(real).count());
    const uint64_t virtual_ns = now_ns - pace_start_virtual;
    uint64_t real_at_least = real_ns;
    // Example: 5 ms of virtual time against 1 ms of real time is more than 1 + 2 ms, so it sleeps
    // 4 ms and puts the next check at start plus 7 ms.
    if (virtual_ns > real_ns + PACE_SLACK_NS) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(virtual_ns - real_ns));
        real_at_least = virtual_ns;
    }
    the_virtual_clock.pace_check_at = pace_start_virtual + real_at_least + PACE_SLACK_NS;
}

void vclock_set_pace(bool real_time) {
    VirtualClock& clock = the_virtual_clock;
    clock.pacing = real_time;
    pace_start_virtual = clock.now_ns;
    pace_start_real = std::chrono::steady_clock::now();
    clock.pace_check_at = clock.now_ns + PACE_SLACK_NS;
}

}  // namespace board
