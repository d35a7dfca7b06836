// The three code-length tables that open each block. Counts beyond an
// alphabet, lengths above 16, zero runs past the literal/length alphabet
// and single-symbol codes outside their alphabet are malformed tables.
#include "lh5/lh5_bit_reader.h"

namespace {

// Reads `nn` code lengths and builds `pt_table` from them. A leading count of 0 marks a
// single-symbol code: the next `nbit` bits name the symbol, every table entry becomes it, and all
// lengths are zero, so decoding returns it without consuming bits.
int read_pt_len(uint16_t nn, uint8_t nbit, int special) {
    Lh5State& s = lh5_state;
    const uint16_t n = lh5_get_bits(nbit);
    if (n == 0) {
        const uint16_t x = lh5_get_bits(nbit);
        if (x >= nn) return 1;
        s.pt_len.fill(0);
        s.pt_table.fill(x);
        return 0;
    }
    if (n > nn) return 1;

    uint16_t i = 0;
    while (i < n) {
        lh5_refill(s.reader);
        const uint32_t top = lh5_peek16(s.reader);
        // The top three bits give lengths 0 to 6 directly. A 7 is extended by one for each
        // following 1 bit, up to a 0 bit. Example: bits 111 1 0 give x = 8, and x - 3 = 5 bits are
        // skipped.
        uint16_t x = static_cast<uint16_t>(top >> 13);
        if (x == 7) {
            for (uint32_t mask = 1u << 12; mask != 0 && (top & mask) != 0; mask >>= 1) x++;
        }
        if (x > LH5_MAX_CODE_LENGTH) return 1;
        lh5_skip_bits(s.reader, x < 7 ? 3 : x - 3);
        s.pt_len[i++] = static_cast<uint8_t>(x);
        // With `special` 3, a 2-bit count of zero lengths follows the third length. The position
        // table passes -1, which `i` never equals.
        if (i == special) {
            // At most three zeros, so i stays within the 19-entry alphabet.
            for (uint16_t zeros = lh5_get_bits(2); zeros != 0; zeros--) s.pt_len[i++] = 0;
        }
    }
    while (i < nn) s.pt_len[i++] = 0;
    // The unsent lengths are zero. lh5_make_table rejects any set that does not exactly fill the
    // code space.
    return lh5_make_table(nn, s.pt_len, LH5_PT_TABLE_BITS, s.pt_table);
}

// Literal/length code lengths are coded with the pre-tree. Symbol 0 is one zero, 1 is 3 to 18
// zeros, and 2 is 20 to 531 zeros. Any other symbol x is a length of x - 2, so 3 to 18 gives 1 to
// 16.
int read_c_len() {
    Lh5State& s = lh5_state;
    const uint16_t n = lh5_get_bits(LH5_CBIT);
    if (n == 0) {
        const uint16_t x = lh5_get_bits(LH5_CBIT);
        if (x >= LH5_NC) return 1;
        s.c_len.fill(0);
        s.c_table.fill(x);
        return 0;
    }
    if (n > LH5_NC) return 1;

    uint16_t i = 0;
    while (i < n) {
        lh5_refill(s.reader);
        const uint16_t x = lh5_decode_pt_symbol(s, s.reader, LH5_NT);
        if (x <= 2) {
            uint16_t zeros = 1;
            if (x == 1) zeros = static_cast<uint16_t>(lh5_get_bits(4) + 3);
            if (x == 2) zeros = static_cast<uint16_t>(lh5_get_bits(LH5_CBIT) + 20);
            // A run longer than the slots left is refused before anything is written, so `c_len`
            // cannot overrun.
            if (zeros > LH5_NC - i) return 1;
            for (; zeros != 0; zeros--) s.c_len[i++] = 0;
        } else {
            s.c_len[i++] = static_cast<uint8_t>(x - 2);
        }
    }
    while (i < LH5_NC) s.c_len[i++] = 0;
    return lh5_make_table(LH5_NC, s.c_len, LH5_C_TABLE_BITS, s.c_table);
}

}  // namespace

// The order is needed because the pre-tree and the position code share `pt_table` and `pt_len`.
// The literal/length lengths must be read through the pre-tree before the position table
// overwrites it.
int lh5_read_block_start() {
    lh5_state.block_left = lh5_get_bits(16);
    if (read_pt_len(LH5_NT, LH5_TBIT, 3) != 0) return 1;
    if (read_c_len() != 0) return 1;
    return read_pt_len(LH5_NP, LH5_PBIT, -1);
}
