#pragma once
// A UUID's 16 bytes as SMBIOS 2.6 readers print them.
#include <cstdint>
#include <span>
#include <string>

#include "uuid/uuid.h"

// 8-4-4-4-12 hexadecimal digits, the first three fields stored
// little-endian; all FFh "Not Present", all zero "Not Settable".
std::string uuid_smbios_text(std::span<const uint8_t, UUID_SIZE> bytes);
