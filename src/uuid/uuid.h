#pragma once
// Version-1 UUIDs whose node is derived from a seed text.
#include <cstdint>

constexpr uint32_t UUID_SIZE = 16;

void uuid_create(uint8_t record[UUID_SIZE], const char* seed);

// The clock sequence a fresh generator gives first, seeded from a timestamp
// and the run's process number.
uint16_t uuid_clock_sequence(uint64_t timestamp, uint16_t process);
