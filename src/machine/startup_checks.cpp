/*
 * Runs the start-up checks in a fixed order: A20, real mode, the BIOS hook, the SMI port, then
 * remote lockout support. The first failure prints a message and ends the process. When all pass,
 * it picks the video buffer.
 */
#include <cstdint>

#include "driver/exit_codes.h"
#include "machine/platform.h"
#include "machine/startup.h"

namespace {

constexpr uint32_t PROTECTION_ENABLE = 0x00000001;

// Prints to standard output, and end_process does not return.
[[noreturn]] void refuse(const char* message, int code) {
    stdout_write(message);
    end_process(code);
}

}  // namespace

// Bit 0 of CR0 set gives 1, otherwise 0.
uint16_t in_protected_mode() { return (cpu_read_cr0() & PROTECTION_ENABLE) != 0 ? 1 : 0; }

void run_startup_checks() {
    if (enable_a20() != 0) {
        refuse("\n ERROR! A20GATE is off.", EXIT_A20_OFF);
    }
    if (in_protected_mode() == 1) {
        refuse("\n ERROR! This Program can't run under protected Mode.", EXIT_PROTECTED_MODE);
    }
    if (find_bios_hook() != 0) {
        refuse("\n ERROR! Can't Find System BIOS' Hook.", EXIT_NO_HOOK);
    }
    if (find_smi_port() != 0) {
        // A missing SMI port ends with the same exit code as a missing hook.
        refuse("\n ERROR! Can't Find SMI PORT", EXIT_NO_HOOK);
    }
    if (remote_lockout_query() == 0xFFFF) {
        refuse("\n ERROR! BIOS doesn't support remote lockout functions.", EXIT_AREA_MAP);
    }
    select_video_buffer();
}
