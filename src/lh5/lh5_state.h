#pragma once
// The decoder's one state record, shared by the bit reader, the table
// builder and the chunk decoder. The decoder is not reentrant.
#include <array>
#include <cstdint>
#include <span>

constexpr uint32_t LH5_HISTORY = 8192;  // how far back a match reaches
constexpr uint32_t LH5_CHUNK = 16384;   // bytes handed on at a time
// Room past a chunk for the match that ends it and the 16-byte steps of its copy.
constexpr uint32_t LH5_SLACK = 512;
constexpr uint16_t LH5_NC = 510;  // literal/length alphabet
constexpr uint16_t LH5_NP = 14;   // position alphabet
constexpr uint16_t LH5_NT = 19;   // code-length (pre-tree) alphabet
constexpr uint16_t LH5_CBIT = 9;
constexpr uint16_t LH5_PBIT = 4;
constexpr uint16_t LH5_TBIT = 5;
constexpr uint16_t LH5_C_TABLE_BITS = 12;
constexpr uint16_t LH5_PT_TABLE_BITS = 8;
constexpr uint16_t LH5_MAX_CODE_LENGTH = 16;
constexpr uint16_t LH5_TREE_NODES = 2 * LH5_NC - 1;

// Bit reader over the caller's compressed bytes: `bitcount` bits at the top
// of `bits`, below them zeros or the bits that follow in the stream. A record
// of its own, so that the decoding loop can keep it in registers.
struct Lh5Bits {
    std::span<const uint8_t> input;
    size_t input_pos = 0;
    uint64_t bits = 0;
    uint32_t bitcount = 0;
};

struct Lh5State {
    Lh5Bits reader;
    uint16_t block_left = 0;

    std::array<uint8_t, LH5_NC> c_len{};
    std::array<uint8_t, LH5_NT> pt_len{};
    std::array<uint16_t, 1u << LH5_C_TABLE_BITS> c_table{};
    std::array<uint16_t, 1u << LH5_PT_TABLE_BITS> pt_table{};
    std::array<uint16_t, LH5_TREE_NODES> left{};
    std::array<uint16_t, LH5_TREE_NODES> right{};

    // The last LH5_HISTORY bytes put out, then the chunk being decoded.
    std::array<uint8_t, LH5_HISTORY + LH5_CHUNK + LH5_SLACK> buffer{};
};

extern Lh5State lh5_state;

// Builds a lookup table (and overflow tree) for `nchar` code lengths;
// 0 when the lengths fill the code space exactly, else 1.
int lh5_make_table(uint16_t nchar, std::span<const uint8_t> bitlen, uint8_t table_bits, std::span<uint16_t> table);

// Decodes one symbol of the `nn`-symbol alphabet held in pt_table: the
// code-length codes, or the position codes once the block is open. The
// bit word must hold the code.
inline uint16_t lh5_decode_pt_symbol(const Lh5State& s, Lh5Bits& r, uint16_t nn) {
    const uint32_t top = static_cast<uint32_t>(r.bits >> 48);
    uint16_t x = s.pt_table[top >> 8];
    for (uint32_t mask = 1u << 7; x >= nn; mask >>= 1) x = (top & mask) ? s.right[x] : s.left[x];
    r.bits <<= s.pt_len[x];
    r.bitcount -= s.pt_len[x];
    return x;
}

// Reads the three code-length tables at the start of a block; 0 or 1 (bad table).
int lh5_read_block_start();
