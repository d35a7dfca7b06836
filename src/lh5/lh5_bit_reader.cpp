// Most-significant-bit-first reader with a 16-bit look-ahead word. Past the
// compressed size it supplies zero bits and never reads further.
#include "lh5/lh5_state.h"

void lh5_fill_bits(uint8_t n)
{
    Lh5State& s = lh5_state;
    s.bitbuf = static_cast<uint16_t>(s.bitbuf << n);
    while (n > s.bitcount) {
        n = static_cast<uint8_t>(n - s.bitcount);
        s.bitbuf = static_cast<uint16_t>(s.bitbuf | (s.subbitbuf << n));
        if (s.compressed_left != 0) {
            s.compressed_left--;
            s.subbitbuf = s.input[s.input_pos++];
        } else {
            s.subbitbuf = 0;
        }
        s.bitcount = 8;
    }
    s.bitcount = static_cast<uint8_t>(s.bitcount - n);
    s.bitbuf = static_cast<uint16_t>(s.bitbuf | (s.subbitbuf >> s.bitcount));
}

uint16_t lh5_get_bits(uint8_t n)
{
    const uint16_t x = static_cast<uint16_t>(uint32_t{lh5_state.bitbuf} >> (16 - n));
    lh5_fill_bits(n);
    return x;
}
