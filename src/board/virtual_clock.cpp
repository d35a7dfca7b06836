#include "board/virtual_clock.h"

#include <chrono>
#include <thread>

namespace board {

namespace {

uint64_t now_ns = 0;
bool pacing = false;
uint64_t pace_start_virtual = 0;
std::chrono::steady_clock::time_point pace_start_real;
// Host time only moves on, so no sleep can be due before virtual time
// passes this mark; the host clock is not read on every cycle.
uint64_t pace_check_at = 0;

// Sleeping for every cycle would cost more than the cycle; catch up in steps.
constexpr uint64_t PACE_SLACK_NS = 2'000'000;

void keep_pace() {
    const auto real = std::chrono::steady_clock::now() - pace_start_real;
    const auto real_ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(real).count());
    const uint64_t virtual_ns = now_ns - pace_start_virtual;
    uint64_t real_at_least = real_ns;
    if (virtual_ns > real_ns + PACE_SLACK_NS) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(virtual_ns - real_ns));
        real_at_least = virtual_ns;
    }
    pace_check_at = pace_start_virtual + real_at_least + PACE_SLACK_NS;
}

}  // namespace

uint64_t vclock_now_ns() { return now_ns; }

void vclock_advance(uint64_t ns) {
    now_ns += ns;
    if (pacing && now_ns > pace_check_at) {
        keep_pace();
    }
}

void vclock_set_pace(bool real_time) {
    pacing = real_time;
    pace_start_virtual = now_ns;
    pace_start_real = std::chrono::steady_clock::now();
    pace_check_at = now_ns + PACE_SLACK_NS;
}

}  // namespace board
