/*
 * Bus-timed waits. refresh_delay counts cycles of the refresh-detect bit on port 0x61 to wait a
 * fixed time whatever the CPU speed. wait_toggle_stable reads one flash address twice in a row
 * until bit 6 no longer differs between the reads.
 */
#include "machine/flash_bus.h"

#include "machine/platform.h"

namespace {

constexpr uint16_t SYSTEM_CONTROL_PORT_B = 0x61;
constexpr uint8_t REFRESH_DETECT = 0x10;
// 350 refresh periods of 15.085 us each: about 10.5 ms.
constexpr uint16_t REFRESH_PERIODS = 350;
constexpr uint8_t TOGGLE_BIT = 0x40;

}  // namespace

void refresh_delay() {
    // Each period waits for the bit to rise and then to fall, counting one full cycle.
    for (uint16_t period = 0; period < REFRESH_PERIODS; ++period) {
        while ((port_in8(SYSTEM_CONTROL_PORT_B) & REFRESH_DETECT) == 0) {
        }
        while ((port_in8(SYSTEM_CONTROL_PORT_B) & REFRESH_DETECT) != 0) {
        }
    }
}

void wait_toggle_stable(uint32_t phys) {
    // There is no limit on retries: a bit that keeps toggling keeps this loop running.
    for (;;) {
        const uint8_t first = bus_read8(phys);
        const uint8_t second = bus_read8(phys);
        if (((first ^ second) & TOGGLE_BIT) == 0) {
            return;
        }
    }
}
