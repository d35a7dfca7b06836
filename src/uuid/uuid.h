#pragma once
// Version-1 UUIDs whose node is derived from a seed text.
#include <cstdint>

constexpr uint32_t UUID_SIZE = 16;

void uuid_create(uint8_t record[UUID_SIZE], const char* seed);
