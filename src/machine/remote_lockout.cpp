/*
 * Reads and sets a lockout value through an int 15h firmware service, using function 2501h to read
 * it back in CX and 2502h to pass a new one in CX.
 */
#include "machine/flash_bus.h"
#include "machine/platform.h"
#include "machine/startup.h"

namespace {

constexpr uint32_t LOCKOUT_QUERY = 0x2501;
constexpr uint32_t LOCKOUT_SET = 0x2502;
constexpr uint16_t SERVICE_MISSING = 0xFFFF;

}  // namespace

uint16_t remote_lockout_query() {
    FirmwareRegs regs;
    regs.eax = LOCKOUT_QUERY;
    fw_int15(regs);
    // Carry set or a nonzero AH both give FFFFh, which run_startup_checks takes as a missing
    // service.
    if (regs.carry || ((regs.eax >> 8) & 0xFF) != 0) {
        return SERVICE_MISSING;
    }
    return static_cast<uint16_t>(regs.ecx);
}

void remote_lockout_set(uint16_t value) {
    FirmwareRegs regs;
    regs.eax = LOCKOUT_SET;
    regs.ecx = value;
    fw_int15(regs);
}
