// Symbol decoding and the chunk decoder: the 8 KB window is both the
// dictionary and the buffer each chunk is written into from position 0.
#include "lh5/lh5_state.h"

Lh5State lh5_state;

namespace {

uint16_t decode_c_symbol()
{
    Lh5State& s = lh5_state;
    s.block_left--;
    uint16_t j = s.c_table[s.bitbuf >> 4];
    for (uint16_t mask = 1u << 3; j >= LH5_NC; mask >>= 1) j = (s.bitbuf & mask) ? s.right[j] : s.left[j];
    lh5_fill_bits(s.c_len[j]);
    return j;
}

uint16_t decode_position()
{
    const uint16_t j = lh5_decode_pt_symbol(LH5_NP);
    if (j == 0) return 0;
    return static_cast<uint16_t>((1u << (j - 1)) + lh5_get_bits(static_cast<uint8_t>(j - 1)));
}

// Copies what is left of the current match; true when the chunk is full.
bool copy_pending(uint16_t& r, uint16_t count)
{
    Lh5State& s = lh5_state;
    while (--s.copy_left >= 0) {
        s.window[r] = s.window[s.copy_pos];
        s.copy_pos = (s.copy_pos + 1) & LH5_WINDOW_MASK;
        if (++r == count) return true;
    }
    return false;
}

}  // namespace

void lh5_decode_start(std::span<const uint8_t> compressed)
{
    // A corrupt stream can copy from before its first byte; it then reads
    // zeros, never what an earlier decode left in the window.
    lh5_state = Lh5State{};
    Lh5State& s = lh5_state;
    s.input = compressed;
    s.compressed_left = static_cast<uint32_t>(compressed.size());
    lh5_fill_bits(16);
}

int lh5_decode_chunk(uint16_t count)
{
    Lh5State& s = lh5_state;
    uint16_t r = 0;
    if (copy_pending(r, count)) return 0;
    for (;;) {
        if (s.block_left == 0 && lh5_read_block_start() != 0) return 1;
        const uint16_t x = decode_c_symbol();
        if (x <= 255) {
            s.window[r] = static_cast<uint8_t>(x);
            if (++r == count) return 0;
        } else {
            s.copy_left = static_cast<int16_t>(x - 253);
            s.copy_pos = (r - decode_position() - 1) & LH5_WINDOW_MASK;
            if (copy_pending(r, count)) return 0;
        }
    }
}
