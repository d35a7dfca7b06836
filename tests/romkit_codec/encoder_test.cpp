// Properties of romkit's -lh5- encoder that a decoder relies on.
#include <gtest/gtest.h>

#include <random>

#include "romkit/huffman_lengths.h"
#include "romkit/lh5_parse.h"

namespace {

// Fibonacci frequencies give an unlimited Huffman tree one level per symbol.
std::vector<uint32_t> fibonacci(size_t n) {
    std::vector<uint32_t> f = {1, 1};
    while (f.size() < n) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    return f;
}

TEST(Lh5Encoder, CodeLengthsStopAtSixteenAndFillTheCodeSpace) {
    for (size_t n : {2u, 3u, 19u, 30u, 510u}) {
        std::vector<uint32_t> freq = fibonacci(std::min<size_t>(n, 40));
        freq.resize(n, 1);
        const std::vector<uint8_t> lengths = romkit::huffman_lengths(freq, 16);
        uint64_t space = 0;
        for (uint8_t len : lengths) {
            ASSERT_GE(len, 1) << n;
            ASSERT_LE(len, 16) << n;
            space += uint64_t{1} << (16 - len);
        }
        EXPECT_EQ(space, uint64_t{1} << 16) << n;
    }
}

TEST(Lh5Encoder, MatchesStayInsideTheData) {
    std::mt19937 rng(11);
    std::vector<std::vector<uint8_t>> inputs = {
        std::vector<uint8_t>(1000, 'a'),
        std::vector<uint8_t>(3, 'a'),
        {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'},
    };
    std::vector<uint8_t> mixed(30000);
    for (uint8_t& b : mixed) b = static_cast<uint8_t>(rng() % 3);
    inputs.push_back(mixed);
    for (const auto& data : inputs) {
        size_t pos = 0;
        for (const romkit::Lh5Token& t : romkit::lh5_parse(data)) {
            if (t.symbol < 256) {
                ASSERT_EQ(t.symbol, data[pos]);
                pos++;
                continue;
            }
            const size_t len = t.symbol - 253u;
            const size_t back = t.position + 1u;
            ASSERT_GE(len, romkit::LH5_MIN_MATCH);
            ASSERT_LE(back, pos) << "match before the start of the data";
            ASSERT_LE(back, romkit::LH5_MAX_BACK);
            ASSERT_LE(pos + len, data.size()) << "match past the end of the data";
            for (size_t i = 0; i < len; i++) ASSERT_EQ(data[pos + i], data[pos + i - back]);
            pos += len;
        }
        EXPECT_EQ(pos, data.size());
    }
}

}  // namespace
