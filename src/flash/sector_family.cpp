/*
 * Writes two JEDEC sector-erase families byte by byte. Unless no_erase is set, every sector of the
 * region is erased, then stream_program writes it, with the sector size taken from chip_type and
 * chip_variant. The second form unlocks some parts and resets before erasing; the first resets
 * only before programming.
 */
#include "console/console.h"
#include "flash/flash.h"
#include "flash/flash_families.h"
#include "flash/stream_steps.h"
#include "machine/flash_bus.h"

uint16_t write_sector_family(uint32_t offset, uint32_t length, uint16_t no_erase) {
    // Variant 2 has 4096-byte sectors; any other variant has 512.
    const uint32_t sector = chip_variant == 2 ? 4096 : 512;
    const uint32_t end = offset + length;
    hook_open();
    if (no_erase == 0) stream_erase(offset, end, sector, StreamCommands::jedec);
    con_put_text(ATTR_NORMAL, "Programming   -- ");
    jedec_reset();
    const uint16_t code = stream_program(offset, end, StreamCommands::jedec);
    hook_close();
    if (code != 0) return code;
    con_newline();
    return 0;
}

uint16_t write_sector_family_b(uint32_t offset, uint32_t length, uint16_t no_erase) {
    // Type 33h has 1024-byte sectors; any other type has 4096.
    const uint32_t sector = chip_type == 0x33 ? 1024 : 4096;
    const uint32_t end = offset + length;
    constexpr uint16_t LOCK_REGISTERS = 8;
    hook_open();
    // Only these two parts power up with their blocks write-locked.
    if (chip_type == 0x32 && chip_variant == 0) lpc_unlock_32k(LOCK_REGISTERS);
    if (chip_type == 0x36) lpc_unlock_64k(LOCK_REGISTERS);
    jedec_reset();
    if (no_erase == 0) stream_erase(offset, end, sector, StreamCommands::jedec);
    con_put_text(ATTR_NORMAL, "Programming   -- ");
    const uint16_t code = stream_program(offset, end, StreamCommands::jedec);
    hook_close();
    if (code != 0) return code;
    con_newline();
    return 0;
}
