#include "console/console.h"
#include "flash/flash.h"
#include "machine/flash_bus.h"

namespace {

constexpr uint16_t POLLS_PER_DOT = 8;

// One delay per poll and one dot step every eight polls, so a long erase
// shows that it is alive without flooding the row.
void pace_poll(uint16_t& polls, uint16_t& dots) {
    refresh_delay();
    if (polls % POLLS_PER_DOT == 0) {
        con_progress_dot(dots);
        ++dots;
    }
    ++polls;
}

}  // namespace

void wait_erase_done(uint32_t phys) {
    uint16_t polls = 0;
    uint16_t dots = 0;
    for (;;) {
        pace_poll(polls, dots);
        const uint16_t pair = flash_read_pair(phys);
        if (((pair ^ (pair >> 8)) & 0x40) == 0) return;
    }
}

void wait_fwh_status(uint8_t mask) {
    uint16_t polls = 0;
    uint16_t dots = 0;
    for (;;) {
        pace_poll(polls, dots);
        if (fwh_read_status() & mask) return;
    }
}
