/*
 * Turns on the A20 line through the keyboard controller. It waits for the controller's input
 * buffer to empty, sends the write-output-port command, waits, sends the output-port value, and
 * waits again. The result is 0, or 0xFFFF as soon as any wait runs out.
 */
#include <cstdint>

#include "machine/platform.h"
#include "machine/startup.h"

namespace {

constexpr uint16_t KBC_DATA = 0x60;
constexpr uint16_t KBC_STATUS = 0x64;
constexpr uint16_t DELAY_PORT = 0xE1;
constexpr uint8_t INPUT_BUFFER_FULL = 0x02;
constexpr uint8_t WRITE_OUTPUT_PORT = 0xD1;
constexpr uint8_t OUTPUT_PORT_A20_ON = 0xDF;
constexpr uint32_t STATUS_READS = 65536;

// Gives up after 65536 status reads. Each read is followed by a write to the delay port, which
// spaces the polls apart.
bool wait_input_empty() {
    for (uint32_t i = 0; i < STATUS_READS; ++i) {
        const uint8_t status = port_in8(KBC_STATUS);
        port_out8(DELAY_PORT, status);
        if ((status & INPUT_BUFFER_FULL) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

uint16_t enable_a20() {
    if (!wait_input_empty()) {
        return 0xFFFF;
    }
    port_out8(KBC_STATUS, WRITE_OUTPUT_PORT);
    if (!wait_input_empty()) {
        return 0xFFFF;
    }
    port_out8(KBC_DATA, OUTPUT_PORT_A20_ON);
    if (!wait_input_empty()) {
        return 0xFFFF;
    }
    // Two more delay-port writes after the last wait, before reporting success.
    port_out8(DELAY_PORT, 0);
    port_out8(DELAY_PORT, 0);
    return 0;
}
