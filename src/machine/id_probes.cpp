#include "machine/flash_bus.h"

#include "machine/chip_address.h"
#include "machine/jedec_sequence.h"
#include "machine/platform.h"

ChipId probe_id_direct() {
    cpu_interrupts_off();
    enter_flat_mode();
    bus_write8(BASE_256K, 0xFF);
    bus_write8(BASE_256K, 0x90);
    refresh_delay();
    ChipId id{};
    id.manufacturer = bus_read8(BASE_256K);
    id.device = bus_read8(BASE_256K + 1);
    bus_write8(BASE_256K, 0xFF);
    leave_flat_mode();
    return id;
}

ChipId probe_id_six_cycle() {
    cpu_interrupts_off();
    enter_flat_mode();
    jedec_command(BASE_256K, 0x80);
    jedec_command(BASE_256K, 0x60);
    refresh_delay();
    ChipId id{};
    id.manufacturer = bus_read8(BASE_256K);
    id.device = bus_read8(BASE_256K + 1);
    jedec_command(BASE_256K, 0xF0);
    leave_flat_mode();
    return id;
}

ChipId probe_id_jedec() {
    cpu_interrupts_off();
    enter_flat_mode();
    jedec_command(BASE_256K, 0xF0);
    bus_read8(BASE_256K);
    refresh_delay();
    jedec_command(BASE_256K, 0x90);
    refresh_delay();
    ChipId id{};
    id.manufacturer = bus_read8(BASE_256K);
    jedec_command(BASE_256K, 0xF0);
    jedec_command(BASE_256K, 0x90);
    refresh_delay();
    id.device = bus_read8(BASE_256K + 1);
    jedec_command(BASE_256K, 0xF0);
    bus_read8(BASE_256K);
    leave_flat_mode();
    return id;
}

ChipId probe_id_jedec_top128k() {
    cpu_interrupts_off();
    enter_flat_mode();
    bus_write8(BASE_TOP_128K, 0xF0);
    jedec_command(BASE_TOP_128K, 0x90);
    refresh_delay();
    ChipId id{};
    id.manufacturer = bus_read8(BASE_TOP_128K);
    bus_write8(BASE_TOP_128K, 0xF0);
    jedec_command(BASE_TOP_128K, 0x90);
    refresh_delay();
    id.device = bus_read8(BASE_TOP_128K + 1);
    bus_write8(BASE_TOP_128K + 0xAA55, 0xF0);
    leave_flat_mode();
    return id;
}

ChipId probe_id_extended() {
    cpu_interrupts_off();
    enter_flat_mode();
    jedec_command(BASE_TOP_128K, 0xF0);
    bus_read8(BASE_TOP_128K);
    jedec_command(BASE_TOP_128K, 0x90);
    refresh_delay();
    ChipId id{};
    id.manufacturer = bus_read8(BASE_TOP_128K + 0x100);
    jedec_command(BASE_TOP_128K, 0xF0);
    jedec_command(BASE_TOP_128K, 0x90);
    refresh_delay();
    id.device = bus_read8(BASE_TOP_128K + 0x101);
    jedec_command(BASE_TOP_128K, 0xF0);
    leave_flat_mode();
    return id;
}
