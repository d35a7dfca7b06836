#pragma once
// The decoder's one state record, shared by the bit reader, the table
// builder and the chunk decoder. The decoder is not reentrant.
#include <array>
#include <cstdint>
#include <span>

constexpr uint32_t LH5_WINDOW_SIZE = 8192;
constexpr uint16_t LH5_WINDOW_MASK = 0x1FFF;
constexpr uint16_t LH5_NC = 510;          // literal/length alphabet
constexpr uint16_t LH5_NP = 14;           // position alphabet
constexpr uint16_t LH5_NT = 19;           // code-length (pre-tree) alphabet
constexpr uint16_t LH5_CBIT = 9;
constexpr uint16_t LH5_PBIT = 4;
constexpr uint16_t LH5_TBIT = 5;
constexpr uint16_t LH5_C_TABLE_BITS = 12;
constexpr uint16_t LH5_PT_TABLE_BITS = 8;
constexpr uint16_t LH5_MAX_CODE_LENGTH = 16;
constexpr uint16_t LH5_TREE_NODES = 2 * LH5_NC - 1;

struct Lh5State {
    // Bit reader over the caller's compressed bytes.
    std::span<const uint8_t> input;
    uint32_t input_pos = 0;
    uint32_t compressed_left = 0;
    uint16_t bitbuf = 0;
    uint8_t subbitbuf = 0;
    uint8_t bitcount = 0;

    uint16_t block_left = 0;

    std::array<uint8_t, LH5_WINDOW_SIZE> window{};
    uint16_t copy_pos = 0;
    int16_t copy_left = 0;

    std::array<uint8_t, LH5_NC> c_len{};
    std::array<uint8_t, LH5_NT> pt_len{};
    std::array<uint16_t, 1u << LH5_C_TABLE_BITS> c_table{};
    std::array<uint16_t, 1u << LH5_PT_TABLE_BITS> pt_table{};
    std::array<uint16_t, LH5_TREE_NODES> left{};
    std::array<uint16_t, LH5_TREE_NODES> right{};
};

extern Lh5State lh5_state;

// Bit reader.
void lh5_fill_bits(uint8_t n);
uint16_t lh5_get_bits(uint8_t n);

// Builds a lookup table (and overflow tree) for `nchar` code lengths;
// 0 when the lengths fill the code space exactly, else 1.
int lh5_make_table(uint16_t nchar, std::span<const uint8_t> bitlen, uint8_t table_bits,
                   std::span<uint16_t> table);

// Decodes one symbol of the `nn`-symbol alphabet held in pt_table: the
// code-length codes, or the position codes once the block is open.
uint16_t lh5_decode_pt_symbol(uint16_t nn);

// Reads the three code-length tables at the start of a block; 0 or 1 (bad table).
int lh5_read_block_start();

// Starts a decode of `compressed` from a fresh state: the bit reader, block
// and copy state reset, the window and the tables zeroed.
void lh5_decode_start(std::span<const uint8_t> compressed);

// Produces `count` bytes (at most the window size) into the window; 0 or 1 (bad table).
int lh5_decode_chunk(uint16_t count);
