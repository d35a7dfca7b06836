#pragma once
// The command bytes the program sends to the flash chips, by command set.
#include <cstdint>

// JEDEC parts: each command follows the two unlock cycles at 5555h and 2AAAh.
constexpr uint8_t JEDEC_UNLOCK_1 = 0xAA;
constexpr uint8_t JEDEC_UNLOCK_2 = 0x55;
constexpr uint8_t JEDEC_CMD_RESET = 0xF0;        // reset / read array
constexpr uint8_t JEDEC_CMD_READ_ID = 0x90;      // manufacturer and device at bytes 0 and 1
constexpr uint8_t JEDEC_CMD_READ_ID_SDP = 0x60;  // second half of the six-cycle identification
constexpr uint8_t JEDEC_CMD_ERASE_SETUP = 0x80;
constexpr uint8_t JEDEC_CMD_CHIP_ERASE = 0x10;    // after the erase setup
constexpr uint8_t JEDEC_CMD_SECTOR_ERASE = 0x30;  // written to the sector, after the erase setup
constexpr uint8_t JEDEC_CMD_PROGRAM = 0xA0;       // byte program, or the page write under data protection

// Firmware hubs and parts with a status register: commands go to any chip address.
constexpr uint8_t FWH_CMD_READ_ARRAY = 0xFF;
constexpr uint8_t FWH_CMD_READ_ID = 0x90;
constexpr uint8_t FWH_CMD_READ_STATUS = 0x70;
constexpr uint8_t FWH_CMD_CLEAR_STATUS = 0x50;
constexpr uint8_t FWH_CMD_BLOCK_ERASE = 0x20;
constexpr uint8_t FWH_CMD_ERASE_CONFIRM = 0xD0;
constexpr uint8_t FWH_CMD_PROGRAM = 0x40;
constexpr uint8_t FWH_LOCKS_CLEAR = 0x00;  // a block lock register's value for write and erase allowed
constexpr uint8_t FWH_STATUS_READY = 0x80;
constexpr uint8_t FWH_STATUS_ERASE_ERROR = 0x20;
constexpr uint8_t FWH_STATUS_PROGRAM_ERROR = 0x10;
constexpr uint8_t FWH_STATUS_VPP_LOW = 0x08;
constexpr uint8_t FWH_STATUS_BLOCK_LOCKED = 0x02;

// SST28 parts.
constexpr uint8_t SST28_CMD_RESET = 0xFF;
constexpr uint8_t SST28_CMD_SECTOR_ERASE = 0x20;
constexpr uint8_t SST28_CMD_ERASE_CONFIRM = 0xD0;
constexpr uint8_t SST28_CMD_PROGRAM = 0x10;
