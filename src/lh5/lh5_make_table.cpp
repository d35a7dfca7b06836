// Lookup table and overflow tree from a set of code lengths: codes up to
// `table_bits` long fill the table directly, longer ones hang as trees
// below their table entry.
#include "lh5/lh5_state.h"

int lh5_make_table(uint16_t nchar, std::span<const uint8_t> bitlen, uint8_t table_bits, std::span<uint16_t> table) {
    Lh5State& s = lh5_state;
    std::array<uint32_t, 17> count{};
    std::array<uint32_t, 18> start{};
    std::array<uint32_t, 17> weight{};

    for (uint16_t i = 0; i < nchar; i++) count[bitlen[i]]++;

    start[1] = 0;
    for (uint32_t len = 1; len <= 16; len++) start[len + 1] = start[len] + (count[len] << (16 - len));
    // Exactly full, not just full modulo 2^16: an overfilled or empty code
    // would run past the node arrays or leave stale table entries.
    if (start[17] != (1u << 16)) return 1;

    const uint32_t jutbits = 16u - table_bits;
    for (uint32_t len = 1; len <= table_bits; len++) {
        start[len] >>= jutbits;
        weight[len] = 1u << (table_bits - len);
    }
    for (uint32_t len = table_bits + 1u; len <= 16; len++) weight[len] = 1u << (16 - len);

    const uint32_t table_size = 1u << table_bits;
    const uint32_t first_long = (start[table_bits + 1] & 0xFFFFu) >> jutbits;
    if (first_long != 0) {
        for (uint32_t i = first_long; i < table_size; i++) table[i] = 0;
    }

    uint16_t avail = nchar;
    const uint32_t mask = 1u << (15 - table_bits);
    for (uint16_t ch = 0; ch < nchar; ch++) {
        const uint8_t len = bitlen[ch];
        if (len == 0) continue;
        uint32_t k = start[len];
        const uint32_t nextcode = k + weight[len];
        if (len <= table_bits) {
            for (uint32_t i = k; i < nextcode; i++) table[i] = ch;
        } else {
            uint16_t* slot = &table[k >> jutbits];
            for (uint32_t i = len - table_bits; i != 0; i--) {
                if (*slot == 0) {
                    s.right[avail] = 0;
                    s.left[avail] = 0;
                    *slot = avail++;
                }
                slot = (k & mask) ? &s.right[*slot] : &s.left[*slot];
                k <<= 1;
            }
            *slot = ch;
        }
        start[len] = nextcode;
    }
    return 0;
}
