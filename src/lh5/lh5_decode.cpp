// The decoder proper: symbols and matches into a buffer that keeps the last
// 8 KB put out in front of the chunk being decoded, each chunk handed on as
// soon as it is complete.
#include <algorithm>
#include <cstring>

#include "lh5/lh5_bit_reader.h"
#include "lh5/lh5_core.h"

Lh5State lh5_state;

namespace {

uint16_t decode_c_symbol(const Lh5State& s, Lh5Bits& r) {
    const uint32_t top = lh5_peek16(r);
    uint16_t j = s.c_table[top >> 4];
    for (uint32_t mask = 1u << 3; j >= LH5_NC; mask >>= 1) j = (top & mask) ? s.right[j] : s.left[j];
    lh5_skip_bits(r, s.c_len[j]);
    return j;
}

// How far back the match starts, 1 to LH5_HISTORY.
uint32_t decode_distance(const Lh5State& s, Lh5Bits& r) {
    const uint16_t j = lh5_decode_pt_symbol(s, r, LH5_NP);
    if (j <= 1) return j + 1u;
    return (1u << (j - 1)) + lh5_take_bits(r, j - 1u) + 1u;
}

// Far matches go in 16- or 8-byte steps, which may write up to 15 bytes past
// the match; nearer ones overlap what they write and go byte by byte.
void copy_match(uint8_t* out, uint32_t distance, uint32_t length) {
    const uint8_t* from = out - distance;
    if (distance >= 16) {
        for (uint32_t i = 0; i < length; i += 16) std::memcpy(out + i, from + i, 16);
    } else if (distance >= 8) {
        for (uint32_t i = 0; i < length; i += 8) std::memcpy(out + i, from + i, 8);
    } else {
        for (uint32_t i = 0; i < length; i++) out[i] = from[i];
    }
}

// Decodes into the buffer from `pos` until `pos` reaches `end`; the last
// match may run past it by up to 255 bytes, the copy's steps by 15 more.
// `pos` stays at least LH5_HISTORY, so a match never reaches before the
// buffer. 0, or 1 on a malformed code table.
int decode_until(Lh5State& s, uint32_t& pos, uint32_t end) {
    uint8_t* const buffer = s.buffer.data();
    // A copy the buffer's stores cannot alias, so it stays in registers.
    Lh5Bits r = s.reader;
    uint16_t block_left = s.block_left;
    while (pos < end) {
        if (block_left == 0) {
            s.reader = r;
            if (lh5_read_block_start() != 0) return 1;
            r = s.reader;
            block_left = s.block_left;
        }
        block_left--;
        lh5_refill(r);
        const uint16_t c = decode_c_symbol(s, r);
        if (c <= 255) {
            buffer[pos++] = static_cast<uint8_t>(c);
            continue;
        }
        const uint32_t length = c - 253u;
        copy_match(buffer + pos, decode_distance(s, r), length);
        pos += length;
    }
    s.reader = r;
    s.block_left = block_left;
    return 0;
}

int copy_into_output(std::span<const uint8_t> bytes, void* context) {
    auto* rest = static_cast<std::span<uint8_t>*>(context);
    std::memcpy(rest->data(), bytes.data(), bytes.size());
    *rest = rest->subspan(bytes.size());
    return 0;
}

}  // namespace

int lh5_decode_to(std::span<const uint8_t> compressed, uint64_t size, Lh5Sink sink, void* context) {
    // A corrupt stream can copy from before its first byte; it then reads
    // zeros, never what an earlier decode left behind.
    lh5_state = Lh5State{};
    Lh5State& s = lh5_state;
    s.reader.input = compressed;
    lh5_refill(s.reader);

    static_assert(LH5_SLACK >= 255 + 15 && LH5_CHUNK > LH5_SLACK);
    uint32_t pos = LH5_HISTORY;
    for (uint64_t done = 0; done < size;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(LH5_CHUNK, size - done));
        if (decode_until(s, pos, LH5_HISTORY + n) != 0) return 1;
        if (sink(std::span<const uint8_t>(s.buffer).subspan(LH5_HISTORY, n), context) != 0) return 2;
        done += n;
        // The chunk's last 8 KB become the history, with what ran past it.
        std::memmove(s.buffer.data(), s.buffer.data() + n, pos - n);
        pos -= n;
    }
    return 0;
}

int lh5_decode_stream(std::span<const uint8_t> compressed, std::span<uint8_t> output) {
    std::span<uint8_t> rest = output;
    return lh5_decode_to(compressed, output.size(), copy_into_output, &rest);
}
