#include "flash/fwh_status.h"

// The first matching test wins: a sequence error also sets the erase-error bit.
const char* fwh_erase_status_text(uint8_t status) {
    if (status & 0x02) return "Device Write protected";
    if (status & 0x08) return "Vpp Range Error ";
    if ((status & 0x30) == 0x30) return "Command Sequence Error";
    if (status & 0x20) return "Block Erase Error";
    return nullptr;
}
