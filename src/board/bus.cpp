#include <cstdio>
#include <string>

#include "board/board_files.h"
#include "board/bracket_record.h"
#include "board/cpu_state.h"
#include "board/hex_text.h"
#include "board/machine.h"
#include "board/memory_map.h"
#include "board/run_record.h"
#include "board/session.h"
#include "board/virtual_clock.h"
#include "machine/platform.h"

namespace board {

namespace {

constexpr uint32_t A20_BIT = 0x100000;

// The address as it leaves the processor: above 1 MB only through the flat
// segment, and with line 20 held low while the A20 gate is off.
// Kept out of line so that the text's buffers cost the cycles that do not fault nothing.
[[noreturn]] __attribute__((noinline, cold)) void fault_above_one_mb(uint32_t phys) {
    char where[16];
    std::snprintf(where, sizeof where, "%08Xh", phys);
    fault(std::string("bus cycle at ") + where + " above 1 MB without the flat segment: " + flat_segment_problem());
}

uint32_t cycle_address(Machine& m, uint32_t phys) {
    if (phys >= ONE_MB && !flat_segment_open()) fault_above_one_mb(phys);
    return m.kbc.a20_enabled() ? phys : phys & ~A20_BIT;
}

bool in_register_space(uint32_t phys) { return phys >= REGISTER_SPACE && phys - REGISTER_SPACE < ONE_MB; }

[[noreturn]] void lose_power(uint64_t cycles) {
    const std::string reason = "power failure after " + std::to_string(cycles) + " flash write cycles";
    const ChipOperation& last = run_statistics().last_operation;
    if (last.kind.empty()) {
        record(reason);
    } else {
        record(reason + ", the last chip operation " + std::string(last.kind) + " at chip offset " + hex(last.offset) +
               " (" + std::to_string(last.length) + " bytes)");
    }
    end_session(121, "board: " + reason);
}

// Out of line: it runs once per write, the read beside it once per cycle.
__attribute__((noinline)) void ask_plain_reads(Machine& m) {
    m.plain_reads = m.chip ? m.chip->plain_reads() : PlainReads{};
    m.plain_reads_stale = false;
}

bool plain_reads_answer(const PlainReads& plain, uint64_t at_ns) {
    return plain.bytes && (at_ns >= plain.from_ns || plain.toggle);
}

uint8_t plain_answer(const PlainReads& plain, uint32_t address) {
    if (vclock_now_ns() >= plain.from_ns) return plain.bytes[address & plain.mask];
    return toggled_status(*plain.toggle, plain.busy_bit7);
}

uint8_t window_read(Machine& m, uint32_t address) {
    if (m.plain_reads_stale) ask_plain_reads(m);
    if (plain_reads_answer(m.plain_reads, vclock_now_ns())) return plain_answer(m.plain_reads, address);
    return m.chip ? m.chip->read(address) : 0xFF;
}

// Nearly every read of an update is a window read through the open flat
// segment with A20 on, no signal held and no pacing, that the plain reads
// answer. Told apart before anything changes and then done without a call,
// it needs no stack frame; every other read takes the whole path.
Machine* plain_window_reader(uint32_t phys) {
    Machine* m = the_machine;
    // Stale first: a status-register part leaves them stale for the read after each command.
    if (m == nullptr || m->plain_reads_stale || held_signal != 0 || the_virtual_clock.pacing) return nullptr;
    if (phys < CHIP_WINDOW || !flat_segment_open() || !m->kbc.a20_enabled()) return nullptr;
    return plain_reads_answer(m->plain_reads, vclock_now_ns() + BUS_CYCLE_NS) ? m : nullptr;
}

uint8_t plain_window_read(Machine& m, uint32_t phys) {
    ++run_statistics().bus_reads;
    the_virtual_clock.now_ns += BUS_CYCLE_NS;
    note_chip_read();
    return plain_answer(m.plain_reads, phys);
}

__attribute__((noinline)) uint8_t whole_bus_read8(uint32_t phys) {
    take_held_signal();
    Machine& m = machine();
    ++run_statistics().bus_reads;
    vclock_advance(BUS_CYCLE_NS);
    const uint32_t address = cycle_address(m, phys);
    if (address >= CHIP_WINDOW) {
        note_chip_read();
        return window_read(m, address);
    }
    if (in_register_space(address)) {
        note_chip_read();
        return m.chip ? m.chip->register_read(address) : 0xFF;
    }
    return address < RAM_SIZE ? memory_read8(address) : 0xFF;
}

void chip_window_write(Machine& m, uint32_t address, uint8_t value) {
    m.plain_reads_stale = true;
    const bool was_identifying = m.chip->identifying();
    m.chip->write(address, value);
    if (m.chip->identifying() != was_identifying) note_identification(!was_identifying, address, value);
}

// The same for writes: a window write through the open flat segment with
// A20 on, the chipset's write enable set, a chip to take it, no power cut
// armed, no signal held and no pacing.
Machine* plain_window_writer(uint32_t phys) {
    Machine* m = the_machine;
    if (m == nullptr || held_signal != 0 || the_virtual_clock.pacing || !m->chip || m->power_fail_after) return nullptr;
    if (phys < CHIP_WINDOW || !flat_segment_open() || !m->kbc.a20_enabled()) return nullptr;
    return m->chipset.flash_write_enabled() ? m : nullptr;
}

void plain_window_write(Machine& m, uint32_t phys, uint8_t value) {
    auto& statistics = run_statistics();
    ++statistics.bus_writes;
    the_virtual_clock.now_ns += BUS_CYCLE_NS;
    ++statistics.chip_writes;
    note_chip_write(phys, value, true);
    chip_window_write(m, phys, value);
}

__attribute__((noinline)) void whole_bus_write8(uint32_t phys, uint8_t value) {
    take_held_signal();
    Machine& m = machine();
    auto& statistics = run_statistics();
    ++statistics.bus_writes;
    vclock_advance(BUS_CYCLE_NS);
    const uint32_t address = cycle_address(m, phys);
    const bool window = address >= CHIP_WINDOW;
    if (window || in_register_space(address)) {
        if (!m.chipset.flash_write_enabled()) {
            ++statistics.writes_without_enable;
            note_chip_write(address, value, false);
            return;
        }
        if (m.power_fail_after && statistics.chip_writes >= *m.power_fail_after) {
            lose_power(statistics.chip_writes);
        }
        ++statistics.chip_writes;
        note_chip_write(address, value, true);
        if (!m.chip) return;
        if (window) {
            chip_window_write(m, address, value);
        } else {
            m.plain_reads_stale = true;
            m.chip->register_write(address, value);
        }
        return;
    }
    // The shadow is write-protected once POST is done.
    if (address < RAM_SIZE && (address < SHADOW_BASE || address >= ONE_MB)) {
        m.ram.write8(address, value);
    }
}

}  // namespace

uint8_t memory_read8(uint32_t address) {
    if (address >= SHADOW_BASE && address < ONE_MB) {
        return shadow_bytes()[address - SHADOW_BASE];
    }
    return machine().ram.read8(address);
}

}  // namespace board

uint8_t bus_read8(uint32_t phys) {
    using namespace board;
    if (Machine* m = plain_window_reader(phys)) return plain_window_read(*m, phys);
    return whole_bus_read8(phys);
}

void bus_write8(uint32_t phys, uint8_t value) {
    using namespace board;
    if (Machine* m = plain_window_writer(phys)) return plain_window_write(*m, phys, value);
    whole_bus_write8(phys, value);
}
