/*
 * Finds a firmware record in segment F000 by its signature and reads from it the far addresses of
 * an open routine and a close routine. The record's version picks one of two ways to run them:
 * called where they lie, or first copied into local areas. hook_open and hook_close then run the
 * chosen form. Both areas start as far returns, so before a successful copy, calling them just
 * returns.
 */
#include <array>
#include <cstdint>
#include <string_view>

#include "machine/flash_bus.h"
#include "machine/platform.h"
#include "machine/startup.h"

namespace {

// Every byte is 0xCB, a far return, so a call into an area that was never filled comes straight
// back.
constexpr std::array<uint8_t, HOOK_COPY_SIZE> far_returns() {
    std::array<uint8_t, HOOK_COPY_SIZE> code{};
    code.fill(0xCB);
    return code;
}

constexpr uint32_t BIOS_SEGMENT = 0xF000;
constexpr std::string_view HOOK_SIGNATURE = "VORN_FLASH";
constexpr uint16_t LAST_SIGNATURE_OFFSET = 0xFFEE;
constexpr uint16_t VERSION_COPY = 0x0101;
constexpr uint16_t VERSION_IN_PLACE = 0x0201;
constexpr uint32_t REAL_MEMORY_END = 0x100000;

// Offsets wrap inside the segment, as a real-mode far pointer does.
uint32_t linear(uint16_t segment, uint16_t offset) { return static_cast<uint32_t>(segment) * 16 + offset; }

uint8_t read_far8(uint16_t segment, uint16_t offset) { return real_memory_read8(linear(segment, offset)); }

uint16_t read_far16(uint16_t segment, uint16_t offset) {
    return static_cast<uint16_t>(read_far8(segment, offset) |
                                 (read_far8(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

// Compares the signature at F000:offset. The offset wraps inside the segment.
bool signature_at(uint16_t offset) {
    for (uint16_t i = 0; i < HOOK_SIGNATURE.size(); ++i) {
        if (read_far8(BIOS_SEGMENT, static_cast<uint16_t>(offset + i)) != static_cast<uint8_t>(HOOK_SIGNATURE[i])) {
            return false;
        }
    }
    return true;
}

// 0 when copied; 1 when the routine is longer than the area or would be
// read from beyond the first megabyte.
uint16_t copy_routine(uint16_t segment, uint16_t offset, uint16_t length, std::array<uint8_t, HOOK_COPY_SIZE>& area) {
    // Rejects a length larger than the area before reading anything.
    if (length > HOOK_COPY_SIZE) {
        return 1;
    }
    // Every byte's linear address is checked before any is copied, so a routine crossing 1 MB
    // leaves the area untouched. Example: FFFF:0020 is linear 0x100010 and is refused.
    for (uint16_t i = 0; i < length; ++i) {
        if (linear(segment, static_cast<uint16_t>(offset + i)) >= REAL_MEMORY_END) {
            return 1;
        }
    }
    for (uint16_t i = 0; i < length; ++i) {
        area[i] = read_far8(segment, static_cast<uint16_t>(offset + i));
    }
    return 0;
}

}  // namespace

uint8_t hook_in_place = 0;
uint16_t hook_open_segment = 0;
uint16_t hook_open_offset = 0;
uint16_t hook_close_segment = 0;
uint16_t hook_close_offset = 0;
std::array<uint8_t, HOOK_COPY_SIZE> hook_open_copy = far_returns();
std::array<uint8_t, HOOK_COPY_SIZE> hook_close_copy = far_returns();

uint16_t find_bios_hook() {
    uint32_t record = 0;
    bool found = false;
    // Only even offsets from 0 to 0xFFEE are scanned. The first match is used.
    for (; record <= LAST_SIGNATURE_OFFSET; record += 2) {
        if (signature_at(static_cast<uint16_t>(record))) {
            found = true;
            break;
        }
    }
    if (!found) {
        return 1;
    }
    // Record fields are 16-bit little-endian words at fixed offsets from the signature. Offset 16
    // holds the version, 18/20 the close offset and segment, 22 its length, 24/26 the open offset
    // and segment, and 28 its length.
    const auto field = [record](uint16_t at) { return read_far16(BIOS_SEGMENT, static_cast<uint16_t>(record + at)); };
    const uint16_t version = field(16);
    if (version == VERSION_IN_PLACE) {
        hook_in_place = 1;
    } else if (version != VERSION_COPY) {
        return 1;
    }
    hook_close_offset = field(18);
    hook_close_segment = field(20);
    hook_open_offset = field(24);
    hook_open_segment = field(26);
    // Routines run in place need no copy, so their length fields are never read.
    if (hook_in_place != 0) {
        return 0;
    }
    // The close routine is copied first. If the open copy then fails, the close copy stays filled
    // while 1 is returned.
    if (copy_routine(hook_close_segment, hook_close_offset, field(22), hook_close_copy) != 0) {
        return 1;
    }
    return copy_routine(hook_open_segment, hook_open_offset, field(28), hook_open_copy);
}

// The host keeps no general registers of the program's own across the
// firmware call, so there is nothing to save around it.
void hook_open() {
    // Interrupts stay off from here until hook_close turns them back on, so each open must be
    // paired with a close.
    cpu_interrupts_off();
    if (hook_in_place != 0) {
        fw_far_call(hook_open_segment, hook_open_offset);
    } else {
        fw_call_code(hook_open_copy);
    }
}

void hook_close() {
    if (hook_in_place != 0) {
        fw_far_call(hook_close_segment, hook_close_offset);
    } else {
        fw_call_code(hook_close_copy);
    }
    cpu_interrupts_on();
}
