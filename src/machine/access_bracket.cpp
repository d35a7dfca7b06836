#include "machine/flash_bus.h"

#include "machine/platform.h"
#include "machine/startup.h"

// The host keeps no general registers of the program's own across the
// firmware call, so there is nothing to save around it.
void hook_open() {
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
