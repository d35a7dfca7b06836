/*
 * Models the keyboard controller's handling of commands and data. Each accepted byte keeps the
 * input buffer full for ACCEPT_NS of virtual time. Command D0h loads the output port into the data
 * byte, and D1h makes the next data byte the new output port. The caller learns of a reset through
 * the return value of each write: command FEh, or an output-port value with bit 0 clear.
 */
#include "board/keyboard_controller.h"

namespace board {

namespace {

constexpr uint8_t STATUS_OUTPUT_FULL = 0x01;
constexpr uint8_t STATUS_INPUT_FULL = 0x02;
constexpr uint8_t STATUS_SYSTEM_FLAG = 0x04;
constexpr uint8_t STATUS_LAST_WAS_COMMAND = 0x08;
constexpr uint8_t STATUS_NOT_INHIBITED = 0x10;

constexpr uint8_t READ_OUTPUT_PORT = 0xD0;
constexpr uint8_t WRITE_OUTPUT_PORT = 0xD1;
constexpr uint8_t PULSE_RESET = 0xFE;

}  // namespace

uint8_t KeyboardController::read_status(uint64_t now_ns) const {
    // The system flag and the not-inhibited bit are always reported.
    uint8_t status = STATUS_SYSTEM_FLAG | STATUS_NOT_INHIBITED;
    if (output_full_) status |= STATUS_OUTPUT_FULL;
    if (input_full(now_ns)) status |= STATUS_INPUT_FULL;
    if (last_was_command_) status |= STATUS_LAST_WAS_COMMAND;
    return status;
}

uint8_t KeyboardController::read_data() {
    output_full_ = false;
    return output_;
}

bool KeyboardController::write_command(uint8_t command, uint64_t now_ns) {
    // A byte written while the buffer is still full is lost, as on the real part.
    if (input_full(now_ns)) {
        // A refused byte changes no state, not even a pending D1h.
        return false;
    }
    busy_until_ns_ = now_ns + ACCEPT_NS;
    last_was_command_ = true;
    // Any other command cancels a pending output-port write.
    expect_output_port_ = command == WRITE_OUTPUT_PORT;
    if (command == READ_OUTPUT_PORT) {
        output_ = output_port_;
        output_full_ = true;
    }
    return command == PULSE_RESET;
}

bool KeyboardController::write_data(uint8_t value, uint64_t now_ns) {
    if (input_full(now_ns)) {
        return false;
    }
    busy_until_ns_ = now_ns + ACCEPT_NS;
    last_was_command_ = false;
    if (!expect_output_port_) {
        return false;  // a byte for the keyboard itself
    }
    expect_output_port_ = false;
    output_port_ = value;
    // Example: DDh has bit 0 clear and pulls reset; DFh does not. A20 follows bit 1 either way.
    return (value & RESET_LINE) == 0;
}

}  // namespace board
