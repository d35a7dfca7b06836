#pragma once
// Chip fields set by identification, and the operations that change and
// read the chip.
#include <cstdint>

extern uint16_t chip_type;     // 0 = no known chip
extern uint16_t chip_variant;  // the part within its type
extern uint32_t flash_size;    // 128 KB x 1, 2, 4 or 8

void identify_flash_chip();
void show_flash_name();

int dump_flash(const char* file_name);

// Every change of the chip goes through here; it ends the process on failure.
void write_flash_region(uint32_t offset, uint32_t length, uint16_t flags, uint16_t no_erase);
uint16_t verify_flash_region(uint32_t offset, uint32_t length);
// Regions whose read-back differed; the run goes on but must not end as a success.
extern uint16_t compare_failures;
// 0 equal, 1 different (position, bytes filled in), 51 the ROM file came up short.
uint16_t compare_flash_region(uint32_t offset, uint32_t length, uint32_t* position, uint8_t* flash_byte,
                              uint8_t* expected_byte);
uint16_t read_file_chunk(uint16_t count);
uint16_t read_file_into(uint8_t* destination, uint32_t length);
void wait_erase_done(uint32_t phys);
void wait_fwh_status(uint8_t mask);
void read_boot_block(uint8_t* destination);
void read_dmi_area(uint8_t* destination);

constexpr uint16_t WRITE_FROM_BUFFER = 0x0001;

constexpr uint32_t BOOT_BLOCK_SIZE = 16384;

// The chip ends at the top of the 4 GB space: a physical address's offset in
// the chip, wrapping by design.
inline uint32_t chip_offset(uint32_t phys) { return phys + flash_size; }
