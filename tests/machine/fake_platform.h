#pragma once
// A recording stand-in for the machine: every bus, port and firmware event
// in order, with answers the test chooses.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/platform.h"

namespace fake {

enum class Event : uint8_t {
    bus_read,
    bus_write,
    port_in,
    port_out,
    interrupts_off,
    interrupts_on,
    flat_load,
    flat_restore,
    far_call,
    call_code,
    int10,
    int15,
    smi_write,
};

struct Record {
    Event event;
    uint32_t address;  // physical address, port, segment:offset (far call)
    uint32_t value;
    bool interrupts_on;
    bool flat;
};

struct SmiWrite {
    uint16_t port;
    uint8_t value;
    FirmwareRegs regs;
};

// Thrown by end_process so a test can see the exit code.
struct ProcessEnded {
    int code;
};

struct Machine {
    std::vector<Record> records;
    std::function<uint8_t(uint32_t)> bus_reader;
    std::function<void(uint32_t, uint8_t)> bus_writer;
    std::function<uint8_t(uint16_t)> port_reader;
    std::function<void(uint16_t, uint32_t)> port_writer;
    std::function<void(FirmwareRegs&)> int10;
    std::function<void(FirmwareRegs&)> int15;
    std::function<uint8_t(const SmiWrite&)> smi;
    std::vector<SmiWrite> smi_writes;
    std::vector<uint8_t> real_memory = std::vector<uint8_t>(0x100000, 0x00);
    std::array<uint8_t, 4000> video{};
    uint16_t video_segment_used = 0;
    std::string stdout_text;
    std::vector<uint8_t> gdtr_image;
    std::vector<uint8_t> descriptor_table;
    uint16_t selector = 0;
    std::vector<uint8_t> code_called;
    bool interrupts_on = true;
    bool flat = false;
    uint32_t cr0 = 0;
    int keys_read = 0;
};

// A fresh machine: bus floats FFh and ignores writes, port 61h bit 4 toggles on every read,
// other ports read 0 and take writes silently, the screen is blank, firmware services answer as a working BIOS.
Machine& reset();
Machine& machine();

std::vector<Record> of(Event event);
// Bus writes as (address, value) pairs, in order.
std::vector<std::pair<uint32_t, uint8_t>> bus_writes();

// Text of screen row `row` (80 characters) and the attribute at a cell.
std::string screen_row_text(int row);
uint8_t screen_attribute(int row, int column);

}  // namespace fake
