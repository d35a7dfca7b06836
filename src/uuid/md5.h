#pragma once
// The MD5 message digest, in the reference code's context layout.
#include <cstdint>

struct Md5Context {
    uint32_t state[4];
    uint32_t count[2];  // bits, low word first
    uint8_t buffer[64];
};

void md5_init(Md5Context* context);
void md5_update(Md5Context* context, const uint8_t* data, uint16_t length);
void md5_final(uint8_t digest[16], Md5Context* context);
