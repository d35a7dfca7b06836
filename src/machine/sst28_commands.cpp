/*
 * Commands for SST28 parts: a reset, sector erase, and byte program with toggle polling. Software
 * data protection is switched on or off by reading seven fixed offsets above BASE_512K in order.
 * Each routine opens and closes the flat window itself, and only the sector erase disables
 * interrupts.
 */
#include "machine/flash_bus.h"

#include <array>

#include "machine/chip_address.h"
#include "machine/flash_commands.h"
#include "machine/platform.h"

namespace {

// The part toggles its software data protection on these read sequences.
constexpr std::array<uint32_t, 7> UNPROTECT_READS = {0x1823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419, 0x041A};
// Same as UNPROTECT_READS except the last offset, 040Ah instead of 041Ah.
constexpr std::array<uint32_t, 7> PROTECT_READS = {0x1823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419, 0x040A};

// Only the addresses and their order count; the bytes read are thrown away.
void read_sequence(const std::array<uint32_t, 7>& offsets) {
    enter_flat_mode();
    for (const uint32_t offset : offsets) {
        bus_read8(BASE_512K + offset);
    }
    leave_flat_mode();
}

}  // namespace

void sst28_reset() {
    enter_flat_mode();
    bus_write8(BASE_256K + UNLOCK_ADDRESS_1, SST28_CMD_RESET);
    leave_flat_mode();
}

void sst28_erase_sector(uint32_t flash_size, uint32_t offset) {
    cpu_interrupts_off();
    enter_flat_mode();
    const uint32_t phys = chip_address(flash_size, offset);
    // Reset, erase setup and confirm all go to the sector's own address, and the function returns
    // without waiting for the erase.
    bus_write8(phys, SST28_CMD_RESET);
    bus_write8(phys, SST28_CMD_SECTOR_ERASE);
    bus_write8(phys, SST28_CMD_ERASE_CONFIRM);
    leave_flat_mode();
}

void sst28_program_byte(uint32_t flash_size, uint32_t offset, uint8_t value) {
    enter_flat_mode();
    const uint32_t phys = chip_address(flash_size, offset);
    bus_write8(phys, SST28_CMD_PROGRAM);
    bus_write8(phys, value);
    wait_toggle_stable(phys);
    leave_flat_mode();
}

void sst28_unprotect() { read_sequence(UNPROTECT_READS); }

void sst28_protect() { read_sequence(PROTECT_READS); }
