/*
 * Emulates the board's I/O ports for the firmware code. Each port_in/port_out entry point first
 * charges one port cycle and then routes the access by port number to the keyboard controller, the
 * system control register, CMOS, the SMI command port or the chipset's PCI configuration data
 * window. Wider accesses split into byte accesses at consecutive ports, low byte first. The PCI
 * configuration address register is served only as a whole double word. Unclaimed ports read FFh
 * and drop writes.
 */
#include <string>

#include "board/board_boot.h"
#include "board/board_files.h"
#include "board/bracket_record.h"
#include "board/firmware_services.h"
#include "board/machine.h"
#include "board/run_record.h"
#include "board/session.h"
#include "board/virtual_clock.h"
#include "machine/platform.h"

namespace board {

namespace {

constexpr uint16_t KBC_DATA = 0x60;
constexpr uint16_t SYSTEM_CONTROL_B = 0x61;
constexpr uint16_t KBC_COMMAND = 0x64;
constexpr uint16_t CMOS_INDEX = 0x70;
constexpr uint16_t CMOS_DATA = 0x71;
constexpr uint16_t PCI_ADDRESS = 0xCF8;
constexpr uint16_t PCI_DATA = 0xCFC;

constexpr uint8_t REFRESH_DETECT = 0x10;
// Bit 4 of port 61h flips every 15,085 ns of virtual time. At 30,170 ns the quotient is 2 (even),
// so the bit reads clear. At 45,255 ns the quotient is 3, so it reads set.
constexpr uint64_t REFRESH_TOGGLE_NS = 15'085;
// Only the low four bits of a write to 61h are kept. Bit 4 comes from the clock, and the other
// high bits read zero.
constexpr uint8_t PORT_61_WRITABLE = 0x0F;

// Runs once per port instruction, not per byte, so a 32-bit access counts one cycle and advances
// the clock by one PORT_CYCLE_NS.
void port_cycle() {
    take_held_signal();
    ++run_statistics().port_cycles;
    vclock_advance(PORT_CYCLE_NS);
}

// The data window is CFCh to CFFh; port minus CFCh is the byte lane passed to the chipset.
bool pci_data_port(uint16_t port) { return port >= PCI_DATA && port < PCI_DATA + 4; }

// Boots the board again and ends the process with status 0, so nothing after an accepted reset
// runs.
[[noreturn]] void reboot_from_keyboard_controller() {
    record("reset: the keyboard controller pulsed the reset line");
    record("boot: " + boot_board());
    end_process(0);
}

// The flag is what the keyboard controller's write returned. With kbc_reset_ignored set the reset
// is only recorded and execution continues.
void keyboard_controller_wrote(bool reset) {
    if (!reset) return;
    if (machine().kbc_reset_ignored) {
        record("reset: the keyboard controller's reset was ignored (kbc_reset = ignored)");
        return;
    }
    reboot_from_keyboard_controller();
}

uint8_t in_byte(uint16_t port) {
    Machine& m = machine();
    // Read once, so every device in this access sees the same time.
    const uint64_t now = vclock_now_ns();
    switch (port) {
    case KBC_DATA: return m.kbc.read_data();
    case KBC_COMMAND: return m.kbc.read_status(now);
    case SYSTEM_CONTROL_B:
        return static_cast<uint8_t>((m.port_61 & PORT_61_WRITABLE) |
                                    ((now / REFRESH_TOGGLE_NS) % 2 ? REFRESH_DETECT : 0));
    case CMOS_INDEX: return m.cmos.read_index();
    case CMOS_DATA: return m.cmos.read_data(now);
    default: return pci_data_port(port) ? m.chipset.data_read(static_cast<uint8_t>(port - PCI_DATA)) : 0xFF;
    }
}

void out_byte(uint16_t port, uint8_t value) {
    Machine& m = machine();
    const uint64_t now = vclock_now_ns();
    switch (port) {
    case KBC_DATA: keyboard_controller_wrote(m.kbc.write_data(value, now)); return;
    case KBC_COMMAND: keyboard_controller_wrote(m.kbc.write_command(value, now)); return;
    case SYSTEM_CONTROL_B: m.port_61 = value & PORT_61_WRITABLE; return;
    case CMOS_INDEX: m.cmos.write_index(value); return;
    case CMOS_DATA: m.cmos.write_data(value); return;
    case SMI_COMMAND_PORT: raise_smi(value, FirmwareRegs{}); return;
    default:
        if (pci_data_port(port)) {
            // Comparing before and after reports only a real change in flash write enable, passing
            // the new state.
            const bool was_enabled = m.chipset.flash_write_enabled();
            m.chipset.data_write(static_cast<uint8_t>(port - PCI_DATA), value);
            if (m.chipset.flash_write_enabled() != was_enabled) note_write_enable(!was_enabled);
        }
        return;
    }
}

// Assembles little-endian from consecutive ports. A 16-bit read at CFCh returns lane 0 in the low
// byte and lane 1 in the high byte.
uint32_t in_bytes(uint16_t port, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value |= uint32_t{in_byte(static_cast<uint16_t>(port + i))} << (8 * i);
    }
    return value;
}

void out_bytes(uint16_t port, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        out_byte(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

}  // namespace board

uint8_t port_in8(uint16_t port) {
    board::port_cycle();
    return board::in_byte(port);
}

uint16_t port_in16(uint16_t port) {
    board::port_cycle();
    return static_cast<uint16_t>(board::in_bytes(port, 2));
}

uint32_t port_in32(uint16_t port) {
    board::port_cycle();
    // The configuration address register answers only to double-word cycles.
    if (port == board::PCI_ADDRESS) return board::machine().chipset.address();
    return board::in_bytes(port, 4);
}

void port_out8(uint16_t port, uint8_t value) {
    board::port_cycle();
    board::out_byte(port, value);
}

void port_out16(uint16_t port, uint16_t value) {
    board::port_cycle();
    board::out_bytes(port, value, 2);
}

void port_out32(uint16_t port, uint32_t value) {
    board::port_cycle();
    // Only double-word writes set the configuration address. Byte or word writes to CF8h reach
    // out_byte's default and are dropped.
    if (port == board::PCI_ADDRESS) {
        board::machine().chipset.set_address(value);
        return;
    }
    board::out_bytes(port, value, 4);
}
