/*
 * Stands in for the platform layer in tests: every bus, port, interrupt-flag, segment and firmware
 * call is appended to the current Machine's record list and answered by a replaceable handler in
 * that Machine. fake::reset() must run first; it refills the single static Machine with defaults
 * (a bus floating FFh, a port 61h bit that flips on each read, blank screen cells) and makes
 * machine() usable. Each record keeps the interrupt and flat-window flags as they stood, which
 * lets tests check ordering.
 */
#include "fake_platform.h"

#include <memory>
#include <stdexcept>

namespace fake {
namespace {

// Stays null until the first reset, so machine() throws instead of using a Machine that does not
// exist.
Machine* current = nullptr;

void note(Event event, uint32_t address, uint32_t value) {
    Machine& m = machine();
    m.records.push_back(Record{event, address, value, m.interrupts_on, m.flat});
}

}  // namespace

Machine& reset() {
    // One instance serves the whole run: a reset overwrites it in place, so references taken from
    // machine() stay valid, but the old handlers and records are gone.
    static Machine instance;
    instance = Machine{};
    current = &instance;
    // 4000 bytes make 2000 cells, and each cell is set to a space with attribute 07h.
    for (size_t i = 0; i < instance.video.size(); i += 2) {
        instance.video[i] = ' ';
        instance.video[i + 1] = 0x07;
    }
    // Shared with the port reader lambda so the flip survives between reads; port 61h reads return
    // 10h and 00h in turn.
    auto toggle = std::make_shared<uint8_t>(0);
    instance.bus_reader = [](uint32_t) { return uint8_t{0xFF}; };
    instance.port_reader = [toggle](uint16_t port) -> uint8_t {
        if (port == 0x61) {
            *toggle ^= 0x10;
            return *toggle;
        }
        return 0;
    };
    instance.bus_writer = [](uint32_t, uint8_t) {};
    instance.port_writer = [](uint16_t, uint32_t) {};
    instance.int10 = [](FirmwareRegs& regs) {
        // Acts only on AH = 0Fh, setting EAX to 0003h; other calls return unchanged.
        if ((regs.eax >> 8) == 0x0F) regs.eax = 0x0003;
    };
    instance.int15 = [](FirmwareRegs& regs) {
        regs.carry = false;
        regs.eax &= 0x00FF;
        regs.ecx = 0;
    };
    // Answers 80h only to a write of C5h, and 00h otherwise.
    instance.smi = [](const SmiWrite& write) { return write.value == 0xC5 ? uint8_t{0x80} : uint8_t{0}; };
    return instance;
}

Machine& machine() {
    if (current == nullptr) throw std::logic_error("fake::reset() first");
    return *current;
}

std::vector<Record> of(Event event) {
    std::vector<Record> found;
    for (const Record& r : machine().records) {
        if (r.event == event) found.push_back(r);
    }
    return found;
}

std::vector<std::pair<uint32_t, uint8_t>> bus_writes() {
    std::vector<std::pair<uint32_t, uint8_t>> writes;
    for (const Record& r : of(Event::bus_write)) writes.emplace_back(r.address, static_cast<uint8_t>(r.value));
    return writes;
}

std::string screen_row_text(int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
        text += static_cast<char>(machine().video[(row * 80 + column) * 2]);
    }
    return text;
}

uint8_t screen_attribute(int row, int column) { return machine().video[(row * 80 + column) * 2 + 1]; }

}  // namespace fake

using fake::Event;
using fake::machine;

void platform_attach() {}

// The handler answers before the note, so the record carries the byte that was returned.
uint8_t bus_read8(uint32_t phys) {
    const uint8_t value = machine().bus_reader(phys);
    fake::note(Event::bus_read, phys, value);
    return value;
}

void bus_write8(uint32_t phys, uint8_t value) {
    fake::note(Event::bus_write, phys, value);
    machine().bus_writer(phys, value);
}

uint8_t port_in8(uint16_t port) {
    const uint8_t value = machine().port_reader(port);
    fake::note(Event::port_in, port, value);
    return value;
}
// Wider reads ask the byte handler and record a single port_in.
uint16_t port_in16(uint16_t port) { return port_in8(port); }
uint32_t port_in32(uint16_t port) { return port_in8(port); }
void port_out32(uint16_t port, uint32_t value) {
    fake::note(Event::port_out, port, value);
    machine().port_writer(port, value);
}
// Every width goes through port_out32, so each write is recorded once with its full value.
void port_out8(uint16_t port, uint8_t value) { port_out32(port, value); }
void port_out16(uint16_t port, uint16_t value) { port_out32(port, value); }

void cpu_interrupts_off() {
    // The flag changes before the note, so this record already shows interrupts off.
    machine().interrupts_on = false;
    fake::note(Event::interrupts_off, 0, 0);
}
void cpu_interrupts_on() {
    machine().interrupts_on = true;
    fake::note(Event::interrupts_on, 0, 0);
}
uint32_t cpu_read_cr0() { return machine().cr0; }

void cpu_load_flat_segment(std::span<const uint8_t, 6> gdtr_image, std::span<const uint8_t> table, uint16_t selector) {
    fake::Machine& m = machine();
    m.gdtr_image.assign(gdtr_image.begin(), gdtr_image.end());
    m.descriptor_table.assign(table.begin(), table.end());
    m.selector = selector;
    m.flat = true;
    fake::note(Event::flat_load, 0, 0);
}
void cpu_restore_segment() {
    machine().flat = false;
    fake::note(Event::flat_restore, 0, 0);
}

void fw_far_call(uint16_t segment, uint16_t offset) {
    // The segment goes in the high 16 bits and the offset in the low 16 bits.
    fake::note(Event::far_call, (static_cast<uint32_t>(segment) << 16) | offset, 0);
}
void fw_call_code(std::span<const uint8_t> code) {
    machine().code_called.assign(code.begin(), code.end());
    fake::note(Event::call_code, 0, static_cast<uint32_t>(code.size()));
}
void fw_int10(FirmwareRegs& regs) {
    fake::note(Event::int10, 0, regs.eax);
    machine().int10(regs);
}
void fw_int15(FirmwareRegs& regs) {
    fake::note(Event::int15, 0, regs.eax);
    machine().int15(regs);
}
uint8_t fw_smi_port_write(uint16_t port, uint8_t value, const FirmwareRegs& regs) {
    fake::SmiWrite write{port, value, regs};
    machine().smi_writes.push_back(write);
    fake::note(Event::smi_write, port, value);
    return machine().smi(write);
}

uint8_t real_memory_read8(uint32_t linear) {
    // Reads beyond the fake's real-mode memory throw instead of returning a value.
    if (linear >= machine().real_memory.size()) throw std::out_of_range("real-mode read at or above 1 MB");
    return machine().real_memory[linear];
}

std::span<uint8_t, 4000> video_memory(uint16_t segment) {
    machine().video_segment_used = segment;
    return std::span<uint8_t, 4000>(machine().video);
}
// Zeroes both characters and attributes, unlike the blank cells that reset writes.
void screen_clear() { machine().video.fill(0); }
void screen_gotoxy(int, int) {}
void stdout_write(std::string_view text) { machine().stdout_text += text; }
int key_read() {
    ++machine().keys_read;
    // Every key is ESC, and each read is counted.
    return 27;
}
uint32_t clock_seconds() { return 0; }
uint8_t clock_hundredths() { return 0; }
uint16_t process_number() { return 1; }
// The fake keeps no files of its own.
bool platform_owns_file(const char*) { return false; }

// Throws so that a test can catch the exit code instead of the test process ending.
void end_process(int code) { throw fake::ProcessEnded{code}; }
