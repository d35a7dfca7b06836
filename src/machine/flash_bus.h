/*
 * Declares every routine that sends cycles to the flash chip: flat-mode entry and exit, timing
 * waits, reads and compares, command sequences grouped by chip family, ID probes, and the firmware
 * access bracket. Most take the chip's size with an offset into it rather than a bus address. The
 * _256k and LPC forms take no size.
 */
#pragma once
// The flat flash window, the chip command primitives and the access bracket.
// The only code that sends cycles to the flash chip.
#include <cstdint>

// In find_smi_port, physical addresses are read with bus_read8 only between these two calls, with
// interrupts off.
void enter_flat_mode();
void leave_flat_mode();
// refresh_delay waits 350 refresh periods. wait_toggle_stable polls without any bound.
void refresh_delay();
void wait_toggle_stable(uint32_t phys);
uint16_t flash_read_pair(uint32_t phys);
void flash_read(uint8_t* destination, uint32_t flash_size, uint32_t offset, uint32_t count);
void flash_read_sampled(uint8_t* destination, uint32_t flash_size, uint32_t offset, uint32_t span);
uint16_t flash_compare(uint32_t flash_size, uint32_t offset, uint16_t count, uint16_t* position, uint8_t* flash_byte,
                       uint8_t* buffer_byte, const uint8_t* buffer);

void jedec_reset();
void jedec_sector_erase(uint32_t flash_size, uint32_t offset);
void jedec_sector_erase_256k(uint32_t offset);
void jedec_chip_erase();
void jedec_program_byte(uint32_t flash_size, uint32_t offset, uint8_t value);
void jedec_program_byte_256k(uint32_t offset, uint8_t value);
void page_program_sdp(uint32_t flash_size, uint32_t offset, uint16_t count, const uint8_t* source);

uint8_t fwh_read_status();
void fwh_program_byte(uint32_t flash_size, uint32_t offset, uint8_t value);
void fwh_erase_block(uint32_t flash_size, uint32_t offset);
void fwh_unlock_block(uint32_t flash_size, uint32_t offset);
void lpc_unlock_32k(uint16_t count);
void lpc_unlock_64k(uint16_t count);

void sst28_reset();
void sst28_erase_sector(uint32_t flash_size, uint32_t offset);
void sst28_program_byte(uint32_t flash_size, uint32_t offset, uint8_t value);
void sst28_unprotect();
void sst28_protect();

// The two ID bytes each probe returns: manufacturer, then device.
struct ChipId {
    uint8_t manufacturer;
    uint8_t device;
};
ChipId probe_id_direct();
ChipId probe_id_six_cycle();
ChipId probe_id_jedec();
ChipId probe_id_jedec_top128k();
ChipId probe_id_extended();

// hook_open leaves interrupts off and hook_close turns them back on, so chip cycles belong between
// a matched pair.
void hook_open();
void hook_close();
void remote_lockout_set(uint16_t value);
