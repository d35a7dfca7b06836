// The Huffman half of the -lh5- encoder: blocks of tokens, each with its
// code-length tables, written most significant bit first.
#include <algorithm>
#include <array>
#include <bit>

#include "romkit/huffman_lengths.h"
#include "romkit/lh5_parse.h"
#include "romkit/lzh_module.h"

namespace romkit {

namespace {

constexpr unsigned NC = 510;
constexpr unsigned NP = 14;
constexpr unsigned NT = 19;
constexpr unsigned CBIT = 9;
constexpr unsigned PBIT = 4;
constexpr unsigned TBIT = 5;
constexpr unsigned MAX_LENGTH = 16;
// Symbols per block: never 0, which the block size field would read as 65,536.
constexpr size_t BLOCK_SYMBOLS = 16384;

// Bits gather in a 64-bit word, most significant first, and leave it four
// bytes at a time. A value must fit in its n bits.
class BitWriter {
public:
    void put(unsigned n, uint32_t value) {
        acc_ = acc_ << n | value;
        used_ += n;
        if (used_ >= 32) spill_word();
    }
    std::vector<uint8_t> finish() {
        out_.resize(end_);
        for (; used_ >= 8; used_ -= 8) out_.push_back(static_cast<uint8_t>(acc_ >> (used_ - 8)));
        if (used_ != 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - used_)));
        used_ = 0;
        acc_ = 0;
        end_ = 0;
        return std::move(out_);
    }

private:
    void spill_word() {
        used_ -= 32;
        if (end_ + 4 > out_.size()) out_.resize(std::max<size_t>(2 * out_.size(), 65536));
        const uint32_t word = static_cast<uint32_t>(acc_ >> used_);
        out_[end_] = static_cast<uint8_t>(word >> 24);
        out_[end_ + 1] = static_cast<uint8_t>(word >> 16);
        out_[end_ + 2] = static_cast<uint8_t>(word >> 8);
        out_[end_ + 3] = static_cast<uint8_t>(word);
        end_ += 4;
    }

    std::vector<uint8_t> out_;
    size_t end_ = 0;  // bytes of out_ written
    uint64_t acc_ = 0;
    unsigned used_ = 0;
};

struct Code {
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> codes;
    int single = -1;  // the one symbol of a code that takes no bits
};

Code make_code(std::span<const uint32_t> freq) {
    Code code;
    const auto used = std::count_if(freq.begin(), freq.end(), [](uint32_t f) { return f != 0; });
    if (used < 2) {
        const auto it = std::find_if(freq.begin(), freq.end(), [](uint32_t f) { return f != 0; });
        code.single = it == freq.end() ? 0 : static_cast<int>(it - freq.begin());
        code.lengths.assign(freq.size(), 0);
        code.codes.assign(freq.size(), 0);
        return code;
    }
    code.lengths = huffman_lengths(freq, MAX_LENGTH);
    code.codes = canonical_codes(code.lengths);
    return code;
}

void put_symbol(BitWriter& bits, const Code& code, unsigned symbol) {
    bits.put(code.lengths[symbol], code.codes[symbol]);
}

unsigned position_symbol(uint16_t position) {
    return position == 0 ? 0 : static_cast<unsigned>(std::bit_width(position));
}

// Lengths as the count of used entries, then 3 bits each (or 7 and a run of
// 1 bits for longer ones); behind `special` entries a 2-bit count of zeros.
void put_pt_lengths(BitWriter& bits, const Code& code, unsigned nbit, int special) {
    if (code.single >= 0) {
        bits.put(nbit, 0);
        bits.put(nbit, static_cast<uint32_t>(code.single));
        return;
    }
    unsigned n = static_cast<unsigned>(code.lengths.size());
    while (n > 0 && code.lengths[n - 1] == 0) n--;
    bits.put(nbit, n);
    for (unsigned i = 0; i < n;) {
        const unsigned k = code.lengths[i++];
        if (k <= 6) {
            bits.put(3, k);
        } else {
            bits.put(k - 3, (1u << (k - 3)) - 2);
        }
        if (static_cast<int>(i) == special) {
            while (i < 6 && code.lengths[i] == 0) i++;
            bits.put(2, i - static_cast<unsigned>(special));
        }
    }
}

// The literal/length lengths as pre-tree symbols: 0 one zero, 1 three to
// eighteen zeros, 2 twenty or more, k + 2 a length k.
template <typename Visit>
void walk_c_lengths(const std::vector<uint8_t>& lengths, Visit visit) {
    unsigned n = NC;
    while (n > 0 && lengths[n - 1] == 0) n--;
    for (unsigned i = 0; i < n;) {
        const unsigned k = lengths[i++];
        if (k != 0) {
            visit(k + 2, 0, 0);
            continue;
        }
        unsigned run = 1;
        while (i < n && lengths[i] == 0) {
            i++;
            run++;
        }
        if (run <= 2) {
            for (unsigned j = 0; j < run; j++) visit(0, 0, 0);
        } else if (run <= 18) {
            visit(1, 4, run - 3);
        } else if (run == 19) {
            visit(0, 0, 0);
            visit(1, 4, 15);
        } else {
            visit(2, CBIT, run - 20);
        }
    }
}

void put_block(BitWriter& bits, std::span<const Lh5Token> tokens) {
    std::array<uint32_t, NC> c_freq{};
    std::array<uint32_t, NP> p_freq{};
    for (const Lh5Token& t : tokens) {
        c_freq[t.symbol]++;
        if (t.symbol >= 256) p_freq[position_symbol(t.position)]++;
    }
    const Code c = make_code(c_freq);
    const Code p = make_code(p_freq);

    bits.put(16, static_cast<uint32_t>(tokens.size()));
    if (c.single >= 0) {
        bits.put(TBIT, 0);
        bits.put(TBIT, 0);
        bits.put(CBIT, 0);
        bits.put(CBIT, static_cast<uint32_t>(c.single));
    } else {
        std::array<uint32_t, NT> t_freq{};
        walk_c_lengths(c.lengths, [&](unsigned sym, unsigned, uint32_t) { t_freq[sym]++; });
        const Code t = make_code(t_freq);
        put_pt_lengths(bits, t, TBIT, 3);
        unsigned n = NC;
        while (n > 0 && c.lengths[n - 1] == 0) n--;
        bits.put(CBIT, n);
        walk_c_lengths(c.lengths, [&](unsigned sym, unsigned extra_bits, uint32_t extra) {
            put_symbol(bits, t, sym);
            bits.put(extra_bits, extra);
        });
    }
    put_pt_lengths(bits, p, PBIT, -1);

    for (const Lh5Token& t : tokens) {
        put_symbol(bits, c, t.symbol);
        if (t.symbol < 256) continue;
        // The position's code and its extra bits (at most 16 + 12) in one go.
        const unsigned j = position_symbol(t.position);
        const unsigned extra = j > 1 ? j - 1 : 0;
        bits.put(p.lengths[j] + extra, uint32_t{p.codes[j]} << extra | (t.position & ((1u << extra) - 1)));
    }
}

}  // namespace

std::vector<uint8_t> lh5_encode(std::span<const uint8_t> data) {
    const std::vector<Lh5Token> tokens = lh5_parse(data);
    BitWriter bits;
    for (size_t at = 0; at < tokens.size(); at += BLOCK_SYMBOLS) {
        const size_t n = std::min(BLOCK_SYMBOLS, tokens.size() - at);
        put_block(bits, std::span<const Lh5Token>(tokens).subspan(at, n));
    }
    return bits.finish();
}

}  // namespace romkit
