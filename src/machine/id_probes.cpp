/*
 * Five ways of reading a chip's manufacturer and device codes, one per command set. They are a
 * direct read-ID write, the six-cycle JEDEC sequence, the JEDEC command at the 256 KB base or at
 * the top 128 KB, and an extended variant whose codes sit at 100h and 101h. Each one disables
 * interrupts, opens the flat window and issues the ID command. It then waits with refresh_delay,
 * reads two bytes into a ChipId, and sends a reset or read-array before closing the window.
 */
#include "machine/flash_bus.h"

#include "machine/chip_address.h"
#include "machine/flash_commands.h"
#include "machine/jedec_sequence.h"
#include "machine/platform.h"

ChipId probe_id_direct() {
    cpu_interrupts_off();
    enter_flat_mode();
    // A read-array write comes before the ID command, and another follows the reads, so the part
    // is left in array mode.
    bus_write8(BASE_256K, FWH_CMD_READ_ARRAY);
    bus_write8(BASE_256K, FWH_CMD_READ_ID);
    refresh_delay();
    ChipId id{};
    id.manufacturer = bus_read8(BASE_256K);
    id.device = bus_read8(BASE_256K + 1);
    bus_write8(BASE_256K, FWH_CMD_READ_ARRAY);
    leave_flat_mode();
    return id;
}

ChipId probe_id_six_cycle() {
    cpu_interrupts_off();
    enter_flat_mode();
    // Erase setup followed by the 60h code gives the six unlock-and-command cycles of this
    // identification.
    jedec_command(BASE_256K, JEDEC_CMD_ERASE_SETUP);
    jedec_command(BASE_256K, JEDEC_CMD_READ_ID_SDP);
    refresh_delay();
    ChipId id{};
    id.manufacturer = bus_read8(BASE_256K);
    id.device = bus_read8(BASE_256K + 1);
    jedec_command(BASE_256K, JEDEC_CMD_RESET);
    leave_flat_mode();
    return id;
}

ChipId probe_id_jedec() {
    cpu_interrupts_off();
    enter_flat_mode();
    jedec_command(BASE_256K, JEDEC_CMD_RESET);
    // A read after the reset; its value is discarded.
    bus_read8(BASE_256K);
    refresh_delay();
    // The ID command is reissued after a reset between the two reads, so each code is read right
    // after its own command.
    jedec_command(BASE_256K, JEDEC_CMD_READ_ID);
    refresh_delay();
    ChipId id{};
    id.manufacturer = bus_read8(BASE_256K);
    jedec_command(BASE_256K, JEDEC_CMD_RESET);
    jedec_command(BASE_256K, JEDEC_CMD_READ_ID);
    refresh_delay();
    id.device = bus_read8(BASE_256K + 1);
    jedec_command(BASE_256K, JEDEC_CMD_RESET);
    bus_read8(BASE_256K);
    leave_flat_mode();
    return id;
}

ChipId probe_id_jedec_top128k() {
    cpu_interrupts_off();
    enter_flat_mode();
    bus_write8(BASE_TOP_128K, JEDEC_CMD_RESET);
    jedec_command(BASE_TOP_128K, JEDEC_CMD_READ_ID);
    refresh_delay();
    ChipId id{};
    id.manufacturer = bus_read8(BASE_TOP_128K);
    bus_write8(BASE_TOP_128K, JEDEC_CMD_RESET);
    jedec_command(BASE_TOP_128K, JEDEC_CMD_READ_ID);
    refresh_delay();
    id.device = bus_read8(BASE_TOP_128K + 1);
    // The closing reset goes to BASE_TOP_128K + AA55h, not to the base as the earlier resets do.
    bus_write8(BASE_TOP_128K + 0xAA55, JEDEC_CMD_RESET);
    leave_flat_mode();
    return id;
}

ChipId probe_id_extended() {
    cpu_interrupts_off();
    enter_flat_mode();
    jedec_command(BASE_TOP_128K, JEDEC_CMD_RESET);
    bus_read8(BASE_TOP_128K);
    jedec_command(BASE_TOP_128K, JEDEC_CMD_READ_ID);
    refresh_delay();
    ChipId id{};
    // This variant reads its codes at 100h and 101h above the top-128K base instead of at 0 and 1.
    id.manufacturer = bus_read8(BASE_TOP_128K + 0x100);
    jedec_command(BASE_TOP_128K, JEDEC_CMD_RESET);
    jedec_command(BASE_TOP_128K, JEDEC_CMD_READ_ID);
    refresh_delay();
    id.device = bus_read8(BASE_TOP_128K + 0x101);
    jedec_command(BASE_TOP_128K, JEDEC_CMD_RESET);
    leave_flat_mode();
    return id;
}
