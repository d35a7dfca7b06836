#pragma once
// The two unlock cycles and the three-cycle command shared by the JEDEC
// primitives and the identification probes.
#include <cstdint>

#include "machine/chip_address.h"
#include "machine/flash_commands.h"
#include "machine/platform.h"

inline void jedec_unlock(uint32_t base) {
    bus_write8(base + UNLOCK_ADDRESS_1, JEDEC_UNLOCK_1);
    bus_write8(base + UNLOCK_ADDRESS_2, JEDEC_UNLOCK_2);
}

inline void jedec_command(uint32_t base, uint8_t code) {
    jedec_unlock(base);
    bus_write8(base + UNLOCK_ADDRESS_1, code);
}
