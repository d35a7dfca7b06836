// Properties of romkit's -lh5- encoder that a decoder relies on.
#include <gtest/gtest.h>

#include <cstdint>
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

// The second thread starts with nothing pending at the middle; wherever
// the two parses meet (or never do: a run whose matches of 256 bytes fall
// out of step with the middle) the tokens are those of one parse alone.
TEST(Lh5Encoder, TwoThreadsMakeTheSameTokensAsOne) {
    std::mt19937 rng(7);
    auto random_bytes = [&](size_t n, unsigned alphabet) {
        std::vector<uint8_t> v(n);
        for (uint8_t& b : v) b = static_cast<uint8_t>(rng() % alphabet);
        return v;
    };
    std::vector<uint8_t> words;
    const char* vocabulary[] = {"flash ", "block ", "erase ", "boot ", "the ", "module ", "\n", "checksum "};
    while (words.size() < 300000) {
        for (const char* c = vocabulary[rng() % 8]; *c != 0; c++) words.push_back(static_cast<uint8_t>(*c));
    }
    // 12,200 bytes with a copy of 200 of them across the middle, 1,950 bytes on.
    std::vector<uint8_t> crossing = random_bytes(12000, 256);
    const std::vector<uint8_t> piece(crossing.begin() + 4000, crossing.begin() + 4200);
    crossing.insert(crossing.begin() + 5950, piece.begin(), piece.end());
    const struct {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"empty", {}},
        {"one byte", {'x'}},
        {"three bytes", {'a', 'a', 'a'}},
        {"run out of step with the middle", std::vector<uint8_t>(100000, 'a')},
        {"run in step with the middle", std::vector<uint8_t>(51202, 'a')},
        {"three symbols", random_bytes(30000, 3)},
        {"random", random_bytes(100000, 256)},
        {"words", words},
        {"a long match across the middle", crossing},
    };
    for (const auto& c : cases) {
        const std::vector<romkit::Lh5Token> one = romkit::lh5_parse(c.data, SIZE_MAX);
        const std::vector<romkit::Lh5Token> two = romkit::lh5_parse(c.data, 0);
        ASSERT_EQ(one.size(), two.size()) << c.name;
        for (size_t i = 0; i < one.size(); i++) {
            ASSERT_EQ(one[i].symbol, two[i].symbol) << c.name << " token " << i;
            ASSERT_EQ(one[i].position, two[i].position) << c.name << " token " << i;
        }
    }
}

}  // namespace
