/*
 * Implements MD5 over a context of four state words, a 64-bit bit count and a 64-byte buffer.
 * md5_update buffers input and hashes each full 64-byte block with md5_transform. md5_final pads,
 * appends the count and writes the state out. Calls must go init, updates, then final.
 */
#include "uuid/md5.h"

#include <array>
#include <cstring>

#include "image/le_fields.h"

namespace {

constexpr std::array<uint32_t, 64> step_constant = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts per round, four steps repeating.
// clang-format off
constexpr std::array<std::array<uint32_t, 4>, 4> rotation = {{
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21},
}};
// clang-format on

uint32_t rotate_left(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

// Least significant byte first, so 0x01020304 is stored as 04 03 02 01.
void store_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void md5_transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = le32({block, 64}, 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (uint32_t i = 0; i < 64; ++i) {
        // Each group of 16 steps has its own mixing function and word order. For example, step 21
        // is round 1: it reads x[(5*21+1)%16] = x[10] and rotates by rotation[1][1] = 9.
        uint32_t round = i / 16, f, g;
        // clang-format off
        switch (round) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        // clang-format on
        uint32_t next = b + rotate_left(a + f + step_constant[i] + x[g], rotation[round][i % 4]);
        // The words shift one place per step, with the new value entering at b. After 64 steps
        // they are added to the state rather than replacing it.
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void md5_init(Md5Context* context) {
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void md5_update(Md5Context* context, const uint8_t* data, uint16_t length) {
    // index is the number of bytes already buffered, that is (bit count / 8) mod 64. A wrap of
    // count[0] carries into count[1].
    uint32_t index = (context->count[0] >> 3) & 0x3F;
    uint32_t bits = uint32_t(length) << 3;
    context->count[0] += bits;
    if (context->count[0] < bits) ++context->count[1];
    context->count[1] += uint32_t(length) >> 29;

    uint32_t part = 64 - index;
    uint32_t i = 0;
    // Once the input can complete the buffer, that block is hashed and then whole blocks are
    // hashed directly from data. For example, with 10 buffered and 100 new, 54 fill the buffer and
    // the last 46 are buffered.
    if (length >= part) {
        std::memcpy(&context->buffer[index], data, part);
        md5_transform(context->state, context->buffer);
        for (i = part; i + 63 < length; i += 64) md5_transform(context->state, data + i);
        index = 0;
    }
    std::memcpy(&context->buffer[index], data + i, length - i);
}

void md5_final(uint8_t digest[16], Md5Context* context) {
    static constexpr uint8_t padding[64] = {0x80};
    uint8_t bit_count[8];
    // The count is captured before padding, because the updates below add to it.
    store_le32(bit_count, context->count[0]);
    store_le32(bit_count + 4, context->count[1]);
    uint32_t index = (context->count[0] >> 3) & 0x3F;
    // Padding brings the length to 56 mod 64 so the 8-byte count ends a block. For example, with
    // 60 bytes buffered, 60 bytes of padding give 120, and the count makes 128.
    uint16_t pad_length = uint16_t(index < 56 ? 56 - index : 120 - index);
    md5_update(context, padding, pad_length);
    md5_update(context, bit_count, 8);
    for (int i = 0; i < 4; ++i) store_le32(digest + 4 * i, context->state[i]);
    // The context is zeroed, so it needs md5_init again before reuse.
    std::memset(context, 0, sizeof *context);
}
