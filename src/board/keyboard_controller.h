#pragma once
// The keyboard controller as far as a flash utility meets it: the status
// port, the output port (A20 gate, reset line) and the reset pulse.
#include <cstdint>

namespace board {

class KeyboardController {
public:
    // `stuck`: the controller never takes a byte, its input buffer stays full.
    explicit KeyboardController(bool stuck) : stuck_(stuck) {}

    uint8_t read_status(uint64_t now_ns) const;
    uint8_t read_data();
    // True when the byte pulls the processor's reset line.
    bool write_command(uint8_t command, uint64_t now_ns);
    bool write_data(uint8_t value, uint64_t now_ns);

    bool a20_enabled() const { return (output_port_ & A20_LINE) != 0; }

private:
    static constexpr uint8_t RESET_LINE = 0x01;  // low pulls reset
    static constexpr uint8_t A20_LINE = 0x02;
    // How long the controller takes to empty its input buffer.
    static constexpr uint64_t ACCEPT_NS = 20'000;

    bool stuck_;
    // Loaded DOS keeps A20 on; the program's own switch-on then only confirms it.
    uint8_t output_port_ = 0xDF;
    uint64_t busy_until_ns_ = 0;
    bool output_full_ = false;
    uint8_t output_ = 0;
    bool expect_output_port_ = false;
    bool last_was_command_ = false;

    bool input_full(uint64_t now_ns) const { return stuck_ || now_ns < busy_until_ns_; }
};

}  // namespace board
