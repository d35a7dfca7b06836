#pragma once
// Most-significant-bit-first reader over a 64-bit word, refilled eight bytes
// at a time while that many are left and byte by byte near the end. Past the
// compressed size it supplies zero bits and never reads further.
#include <cstring>

#include "lh5/lh5_state.h"

// Tops the word up to at least 56 bits: enough for a literal/length code, a
// position code and its extra bits without another refill.
inline void lh5_refill(Lh5Bits& r) {
    if (r.input.size() - r.input_pos >= 8) {
        uint64_t word;
        std::memcpy(&word, r.input.data() + r.input_pos, sizeof word);
        // The bits of a byte only partly taken are or-ed in again, unchanged, next time.
        r.bits |= __builtin_bswap64(word) >> r.bitcount;
        r.input_pos += (63 - r.bitcount) >> 3;
        r.bitcount |= 56;
        return;
    }
    while (r.bitcount <= 56) {
        const uint64_t byte = r.input_pos < r.input.size() ? r.input[r.input_pos++] : 0;
        r.bits |= byte << (56 - r.bitcount);
        r.bitcount += 8;
    }
}

// The next 16 bits, not taken; the word must hold them.
inline uint32_t lh5_peek16(const Lh5Bits& r) { return static_cast<uint32_t>(r.bits >> 48); }

inline void lh5_skip_bits(Lh5Bits& r, uint32_t n) {
    r.bits <<= n;
    r.bitcount -= n;
}

// Takes n bits (0 to 16) as a number; the word must hold them.
inline uint16_t lh5_take_bits(Lh5Bits& r, uint32_t n) {
    const uint16_t x = n == 0 ? 0 : static_cast<uint16_t>(r.bits >> (64 - n));
    lh5_skip_bits(r, n);
    return x;
}

// Takes n bits (0 to 16), refilling first.
inline uint16_t lh5_get_bits(uint32_t n) {
    lh5_refill(lh5_state.reader);
    return lh5_take_bits(lh5_state.reader, n);
}
