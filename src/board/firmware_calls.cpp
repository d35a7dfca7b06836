/*
 * Connects the program's firmware entry points (far calls, interrupt 10h's neighbour 15h, writes
 * to the SMI command port) to the board. Firmware routines run through the routine interpreter,
 * with port and interrupt-flag operations forwarded to the board. Interrupt 15h serves only the
 * remote-lockout query and set, and keeps the value in file-level state that
 * reset_firmware_services clears per process. Each entry charges its fixed cost to the virtual
 * clock before it acts, and notes go to the run record.
 */
#include <cstdio>
#include <string>

#include "board/board_files.h"
#include "board/cpu_state.h"
#include "board/firmware_services.h"
#include "board/machine.h"
#include "board/memory_map.h"
#include "board/routine_interpreter.h"
#include "board/run_record.h"
#include "board/virtual_clock.h"
#include "machine/platform.h"

namespace board {

namespace {

// Read back by AX 2501h and replaced by AX 2502h; set back to 0 by reset_firmware_services.
uint16_t lockout = 0;
// While false, every interrupt 15h call fails as unsupported, the lockout functions included.
bool lockout_service = true;

constexpr uint16_t LOCKOUT_QUERY = 0x2501;
constexpr uint16_t LOCKOUT_SET = 0x2502;
constexpr uint8_t UNSUPPORTED_FUNCTION = 0x86;
// Both costs are charged before the handler runs, so even a refused call advances the clock.
constexpr uint64_t SMI_HANDLER_NS = 20'000;
constexpr uint64_t INT15_NS = 5'000;
// FFFFh:FFFFh is FFFF0h + FFFFh = 10FFEFh, the highest byte real mode reaches; this is one past
// it.
constexpr uint32_t REAL_MODE_REACH = 0x10FFF0;  // FFFFh:FFFFh

// Gives an interpreted routine the same port and interrupt-flag effects as the program's own
// cycles.
class BoardRoutineIo : public RoutineIo {
public:
    uint8_t in8(uint16_t port) override { return port_in8(port); }
    uint32_t in32(uint16_t port) override { return port_in32(port); }
    void out8(uint16_t port, uint8_t value) override { port_out8(port, value); }
    void out32(uint16_t port, uint32_t value) override { port_out32(port, value); }
    bool interrupts_enabled() const override { return board::interrupts_enabled(); }
    void set_interrupts(bool enabled) override { board::set_interrupts(enabled); }
};

// Any non-empty problem text ends the run as a board fault; `where` names the routine in that
// text.
void run_or_fault(const CodeFetch& fetch, uint16_t start, const std::string& where) {
    BoardRoutineIo io;
    const std::string problem = run_routine(fetch, start, io, where);
    if (!problem.empty()) {
        fault(problem);
    }
}

// Replaces bits 8-15 only: EAX 12345678h with AH 86h becomes 12348678h.
void set_ah(FirmwareRegs& regs, uint8_t ah) { regs.eax = (regs.eax & 0xFFFF00FFu) | uint32_t{ah} << 8; }

}  // namespace

uint16_t remote_lockout() { return lockout; }

void reset_firmware_services(bool lockout_service_present) {
    lockout = 0;
    lockout_service = lockout_service_present;
}

uint8_t raise_smi(uint8_t command, const FirmwareRegs& regs) {
    vclock_advance(SMI_HANDLER_NS);
    std::string note;
    // The handler sees the command, the caller's registers and the flash bytes; it may leave a
    // note to record.
    const uint8_t al = machine().smi.command(command, regs, flash_bytes(), note);
    if (!note.empty()) {
        record(note);
    }
    return al;
}

}  // namespace board

// With A20 off, addresses wrap at 1 MB, so 100010h reads 10h; at or above 10FFF0h the read gives
// FFh.
uint8_t real_memory_read8(uint32_t linear) {
    using namespace board;
    if (!machine().kbc.a20_enabled()) {
        linear &= ONE_MB - 1;
    }
    return linear < REAL_MODE_REACH ? memory_read8(linear) : 0xFF;
}

void fw_far_call(uint16_t segment, uint16_t offset) {
    char where[48];
    std::snprintf(where, sizeof where, "firmware routine at %04Xh:%04Xh", segment, offset);
    // Example: F000h:1234h gives base F0000h, so the first fetch is at F1234h; A20 wrapping
    // applies through real_memory_read8.
    const uint32_t base = uint32_t{segment} << 4;
    board::run_or_fault([base](uint16_t ip) -> std::optional<uint8_t> { return real_memory_read8(base + ip); }, offset,
                        where);
}

void fw_call_code(std::span<const uint8_t> code) {
    board::run_or_fault(
        [code](uint16_t ip) -> std::optional<uint8_t> {
            // A fetch at or past the copy's end gives no byte.
            if (ip >= code.size()) return std::nullopt;
            return code[ip];
        },
        0, "firmware routine copy");
}

void fw_int15(FirmwareRegs& regs) {
    using namespace board;
    vclock_advance(INT15_NS);
    const auto ax = static_cast<uint16_t>(regs.eax);
    // Refusal: AH 86h with carry set, the rest of EAX unchanged.
    if (!lockout_service || (ax != LOCKOUT_QUERY && ax != LOCKOUT_SET)) {
        set_ah(regs, UNSUPPORTED_FUNCTION);
        regs.carry = true;
        return;
    }
    if (ax == LOCKOUT_QUERY) {
        // Only CX gets the value; the upper half of ECX is kept.
        regs.ecx = (regs.ecx & 0xFFFF0000u) | lockout;
    } else {
        const auto value = static_cast<uint16_t>(regs.ecx);
        // A write of the same value leaves no note.
        if (value != lockout) {
            char line[64];
            std::snprintf(line, sizeof line, "remote lockout: %04Xh -> %04Xh", lockout, value);
            record(line);
        }
        lockout = value;
    }
    set_ah(regs, 0);
    regs.carry = false;
}

uint8_t fw_smi_port_write(uint16_t port, uint8_t value, const FirmwareRegs& regs) {
    // Any other port takes a plain write, and the value written comes back as AL.
    if (port != board::SMI_COMMAND_PORT) {
        // No handler sits behind another port: the write is a plain one.
        port_out8(port, value);
        return value;
    }
    // The port cycle is counted and charged here; raise_smi then adds the handler's time.
    ++board::run_statistics().port_cycles;
    board::vclock_advance(board::PORT_CYCLE_NS);
    return board::raise_smi(value, regs);
}
