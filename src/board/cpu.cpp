/*
 * Tracks the emulated processor's interrupt flag, virtual-8086 mode, and whether ES reaches memory
 * through a flat 4 GB protected-mode segment, all in file-level state. reset_cpu re-initialises
 * that state apart from the cached flat load. cpu_load_flat_segment validates the descriptor a
 * program loads, passing loads that would fault to fault and switches made with interrupts on to
 * record. cpu_restore_segment closes the segment again, and flat_segment_problem says why it is
 * closed. The functions after the namespace forward into this state.
 */
#include "board/cpu_state.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "board/board_files.h"
#include "board/bracket_record.h"
#include "board/hex_text.h"
#include "board/session.h"
#include "machine/platform.h"

namespace board {

namespace {

bool interrupt_flag = true;
bool virtual_8086 = false;
bool flat = false;
// Why ES is not flat; the descriptor's fault is only kept while it is the reason,
// so that leaving and entering the flat segment costs no text.
enum class ClosedBecause : uint8_t { real_mode_segment, reloaded, descriptor };
ClosedBecause closed_because = ClosedBecause::real_mode_segment;
std::string descriptor_problem;
// Counts every switch made with interrupts on; only the first UNGUARDED_SWITCHES_LISTED are
// recorded, and reset_cpu starts the count again.
uint32_t unguarded_switches = 0;

// The last descriptor found flat: the program reloads ES from the same
// table entry for every command, and an unchanged entry needs no new check.
struct FlatLoad {
    bool known = false;
    uint16_t selector = 0;
    std::array<uint8_t, 6> gdtr{};
    std::array<uint8_t, 8> descriptor{};
};
FlatLoad last_flat;

constexpr uint32_t CR0_PROTECTION_ENABLE = 0x00000001;
constexpr uint32_t CR0_EXTENSION_TYPE = 0x00000010;

constexpr uint8_t ACCESS_PRESENT = 0x80;
constexpr uint8_t ACCESS_SEGMENT = 0x10;
constexpr uint8_t ACCESS_CODE = 0x08;
constexpr uint8_t ACCESS_WRITABLE = 0x02;
constexpr uint8_t FLAGS_GRANULARITY = 0x80;
// An interrupt in the middle of the switch would crash a real machine, but
// only now and then; the record names the first few such switches.
constexpr uint32_t UNGUARDED_SWITCHES_LISTED = 20;

bool same_flat_load(std::span<const uint8_t, 6> gdtr_image, std::span<const uint8_t> table, uint16_t selector) {
    // Masking off the requested privilege level and the table bit turns a selector into the byte
    // offset of its 8-byte entry: selector 13h gives offset 10h. The size test runs before the
    // compare so the compare stays inside the table.
    const uint32_t index = selector & 0xFFF8u;
    // memcmp of a fixed size compiles to a few word compares; it runs on every entry.
    return last_flat.known && selector == last_flat.selector && index + 8 <= table.size() &&
        std::memcmp(gdtr_image.data(), last_flat.gdtr.data(), last_flat.gdtr.size()) == 0 &&
        std::memcmp(table.data() + index, last_flat.descriptor.data(), last_flat.descriptor.size()) == 0;
}

void remember_flat_load(std::span<const uint8_t, 6> gdtr_image, std::span<const uint8_t> table, uint16_t selector) {
    last_flat.known = true;
    last_flat.selector = selector;
    std::ranges::copy(gdtr_image, last_flat.gdtr.begin());
    std::ranges::copy(table.subspan(selector & 0xFFF8u, 8), last_flat.descriptor.begin());
}

}  // namespace

bool interrupts_enabled() { return interrupt_flag; }

void set_interrupts(bool enabled) {
    // Repeated calls with the same value do nothing, so note_interrupts sees only changes. A held
    // signal is taken only after the flag is already set.
    if (interrupt_flag == enabled) return;
    interrupt_flag = enabled;
    note_interrupts(enabled);
    if (enabled) take_held_signal();
}

void reset_cpu(bool v86) {
    interrupt_flag = true;
    unguarded_switches = 0;
    virtual_8086 = v86;
    flat = false;
    closed_because = ClosedBecause::real_mode_segment;
}

bool flat_segment_open() { return flat; }
std::string flat_segment_problem() {
    switch (closed_because) {
    case ClosedBecause::real_mode_segment: return "ES holds a real-mode segment";
    case ClosedBecause::reloaded: return "ES was reloaded with its real-mode segment";
    case ClosedBecause::descriptor: break;
    }
    return descriptor_problem;
}

std::string check_flat_descriptor(std::span<const uint8_t, 6> gdtr_image, std::span<const uint8_t> table,
                                  uint16_t selector, bool& crash) {
    // crash starts true, so every early return reports a load that would fault. It turns false
    // only once the descriptor is a present writable data segment; after that, a non-flat shape is
    // a problem but not a fault.
    crash = true;
    const uint32_t limit = gdtr_image[0] | gdtr_image[1] << 8;
    const uint32_t index = selector & 0xFFF8u;
    if (selector & 0x0004) return "selector " + hex(selector) + " names the local descriptor table";
    if (index == 0) return "selector " + hex(selector) + " is the null descriptor";
    // The table limit is the last valid byte, so an entry fits when its last byte, index+7, is
    // within it: with limit 17h, selector 10h fits and selector 18h does not.
    if (index + 7 > limit) return "selector " + hex(selector) + " lies beyond the descriptor table limit " + hex(limit);
    if (index + 8 > table.size()) return "selector " + hex(selector) + " lies beyond the descriptor table";
    const auto d = table.subspan(index, 8);
    const uint8_t access = d[5];
    if (!(access & ACCESS_PRESENT)) return "descriptor " + hex(selector) + " is not present";
    if (!(access & ACCESS_SEGMENT) || (access & ACCESS_CODE) || !(access & ACCESS_WRITABLE)) {
        return "descriptor " + hex(selector) + " is not a writable data segment (access " + hex(access) + ")";
    }
    crash = false;
    const uint32_t base = d[2] | d[3] << 8 | d[4] << 16 | uint32_t{d[7]} << 24;
    // Flat means base 0 and a 20-bit limit of FFFFFh counted in 4 KB pages, which covers the whole
    // 4 GB.
    const uint32_t seg_limit = d[0] | d[1] << 8 | (d[6] & 0x0Fu) << 16;
    if (base != 0 || seg_limit != 0xFFFFF || !(d[6] & FLAGS_GRANULARITY)) {
        return "descriptor " + hex(selector) + " has base " + hex(base) + " and limit " + hex(seg_limit) +
            ((d[6] & FLAGS_GRANULARITY) ? " pages" : " bytes") + ", not a flat 4 GB segment";
    }
    return {};
}

}  // namespace board

void cpu_interrupts_off() { board::set_interrupts(false); }

void cpu_interrupts_on() { board::set_interrupts(true); }

// The extension-type bit always reads set; protection-enable reads set only under a virtual-8086
// monitor.
uint32_t cpu_read_cr0() { return board::CR0_EXTENSION_TYPE | (board::virtual_8086 ? board::CR0_PROTECTION_ENABLE : 0); }

void cpu_load_flat_segment(std::span<const uint8_t, 6> gdtr_image, std::span<const uint8_t> table, uint16_t selector) {
    if (board::virtual_8086) {
        board::fault("switching to protected mode under a virtual-8086 monitor faults");
    }
    if (board::interrupt_flag && ++board::unguarded_switches <= board::UNGUARDED_SWITCHES_LISTED) {
        board::record("protected-mode switch with interrupts on");
    }
    // An unchanged selector, table register and entry skip the check, because the earlier load
    // already proved them flat.
    if (board::same_flat_load(gdtr_image, table, selector)) {
        board::flat = true;
        return;
    }
    bool crash = false;
    const std::string problem = board::check_flat_descriptor(gdtr_image, table, selector, crash);
    if (crash) {
        board::fault("loading ES in protected mode faults: " + problem);
    }
    // A loadable but non-flat descriptor leaves ES closed, with its text kept for
    // flat_segment_problem.
    board::flat = problem.empty();
    if (board::flat) {
        board::remember_flat_load(gdtr_image, table, selector);
    } else {
        board::closed_because = board::ClosedBecause::descriptor;
        board::descriptor_problem = problem;
    }
}

void cpu_restore_segment() {
    board::flat = false;
    board::closed_because = board::ClosedBecause::reloaded;
}
