#pragma once
// DMI data: the item lists, the DMI block, the DMI options and the
// write-back of the DMI and ESCD areas.
#include <cstdint>

constexpr uint32_t DMI_BLOCK_SIZE = 4096;
constexpr uint16_t DMI_UUID_ID = 0x0188;

// Item lists and the block (in memory).
void dmi_reset_lists();
// Why an option's DMI item was not taken.
constexpr uint16_t DMI_REFUSED_VALUE = 1;  // a binary item's value is not its hex digits
constexpr uint16_t DMI_REFUSED_COUNT = 2;  // the list of items is full
constexpr uint16_t DMI_REFUSED_FORM = 4;   // not the option's form, or an unknown code

uint16_t dmi_add_pending(uint16_t id, const char* text);  // 0 recorded, 1 bad binary value, 2 list full
void dmi_init_block(uint8_t* block);
// Merges the pending items into `block` and rebuilds it there.
// 0: nothing pending; 1: rebuilt; 2: too many or damaged block items; 3: does not fit.
uint16_t dmi_rebuild(uint8_t* block, uint32_t block_size);
uint16_t dmi_apply(uint8_t* block, uint32_t block_size);

// Command-line options.
uint16_t dmi_option_d(const char* argument);  // 0 recorded, 1 bad binary value, 2 list full, 4 not a DMI option
uint16_t dmi_option_t(const char* argument);  // 0, 1, 2 as above; 4 malformed
uint16_t dmi_option_uuid(const char* seed);   // 0 recorded, 2 list full

// Flash areas.
void dmi_write_block();
void dmi_clear();
void escd_clear();
uint16_t dmi_update();
