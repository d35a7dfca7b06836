#pragma once
// DMI data as the driver and the option parser reach it.
#include <cstdint>

void dmi_reset_lists();
uint16_t dmi_option_d(const char* argument);   // 0 recorded, 1 bad binary value, 2 list full, 4 not a DMI option
uint16_t dmi_option_t(const char* argument);   // 0, 1, 2 as above; 4 malformed
uint16_t dmi_option_uuid(const char* seed);    // 0 recorded, 2 list full
void dmi_clear();
void escd_clear();
uint16_t dmi_update();
