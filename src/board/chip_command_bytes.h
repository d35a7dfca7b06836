#pragma once
// The command bytes the modelled chips answer to, by command set; kept apart
// from the program's own list so that the board judges the program's bytes.
#include <cstdint>

namespace board {

// AA/55 parts: a command follows the two unlock cycles at 5555h and 2AAAh.
constexpr uint8_t JEDEC_UNLOCK_1 = 0xAA;
constexpr uint8_t JEDEC_UNLOCK_2 = 0x55;
constexpr uint8_t JEDEC_READ_ID = 0x90;
constexpr uint8_t JEDEC_PROGRAM = 0xA0;  // byte program; page write with data protection on
constexpr uint8_t JEDEC_ERASE_SETUP = 0x80;
constexpr uint8_t JEDEC_CHIP_ERASE = 0x10;    // after the erase setup
constexpr uint8_t JEDEC_SECTOR_ERASE = 0x30;  // after the erase setup, at the sector
constexpr uint8_t JEDEC_BLOCK_ERASE = 0x50;   // after the erase setup, at the block
constexpr uint8_t JEDEC_SDP_DISABLE = 0x20;   // page-write parts, after the erase setup
constexpr uint8_t JEDEC_READ_ID_SIX_CYCLE = 0x60;

// Firmware hubs: commands at any chip address.
constexpr uint8_t FWH_READ_ID = 0x90;
constexpr uint8_t FWH_READ_STATUS = 0x70;
constexpr uint8_t FWH_CLEAR_STATUS = 0x50;
constexpr uint8_t FWH_BLOCK_ERASE = 0x20;
constexpr uint8_t FWH_ERASE_CONFIRM = 0xD0;
constexpr uint8_t FWH_PROGRAM = 0x40;
constexpr uint8_t FWH_PROGRAM_ALTERNATE = 0x10;

// SST28 parts.
constexpr uint8_t SST28_READ_ID = 0x90;
constexpr uint8_t SST28_SECTOR_ERASE = 0x20;
constexpr uint8_t SST28_SECTOR_ERASE_CONFIRM = 0xD0;
constexpr uint8_t SST28_CHIP_ERASE = 0x30;
constexpr uint8_t SST28_CHIP_ERASE_CONFIRM = 0x30;
constexpr uint8_t SST28_PROGRAM = 0x10;

}  // namespace board
