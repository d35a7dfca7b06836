#pragma once
// What a firmware hub's status after a block erase says.
#include <cstdint>

// The error text for the status, or nullptr when the erase went well.
const char* fwh_erase_status_text(uint8_t status);
