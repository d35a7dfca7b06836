// Malformed code tables: the bare core reports them, the program's
// lzh_extract prints "Bad table" and ends with exit code 1.
#include <gtest/gtest.h>

#include "lh5/lh5_core.h"
#include "lh5/lzh_extract.h"
#include "module_bytes.h"

using lh5_test::Bits;
using lh5_test::module_around;

namespace {

// 3-bit lengths, or 7 and a run of ones for longer ones.
void put_pt_length(Bits& bits, unsigned len) {
    if (len <= 6) bits.put(3, len);
    else bits.put(len - 3, (1u << (len - 3)) - 2);
}

// A block whose pre-tree has the given lengths (the 2-bit zero count behind
// the third is 0).
Bits with_pre_tree(std::initializer_list<unsigned> lengths) {
    Bits bits;
    bits.put(16, 100).put(5, static_cast<uint32_t>(lengths.size()));
    unsigned i = 0;
    for (unsigned len : lengths) {
        put_pt_length(bits, len);
        if (++i == 3) bits.put(2, 0);
    }
    return bits;
}

// A block that reaches the literal lengths with a pre-tree of one symbol.
Bits with_pre_tree_symbol(unsigned symbol) {
    Bits bits;
    bits.put(16, 100).put(5, 0).put(5, symbol);
    return bits;
}

struct BadCase {
    const char* what;
    Bits stream;
};

std::vector<BadCase> bad_cases() {
    std::vector<BadCase> cases;
    cases.push_back({"pre-tree overfills the code space", with_pre_tree({1, 1, 1})});
    cases.push_back({"pre-tree underfills the code space", with_pre_tree({2, 2, 2})});
    cases.push_back({"pre-tree overfills by a whole code space", with_pre_tree({1, 1, 1, 1})});
    cases.push_back({"pre-tree lengths all zero", with_pre_tree({0, 0, 0})});
    cases.push_back({"pre-tree length 17", with_pre_tree({17, 1})});
    // Counts beyond an alphabet whose first entries make a complete code.
    cases.push_back({"pre-tree count 20", with_pre_tree({1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})});
    {
        Bits b;
        b.put(16, 100).put(5, 0).put(5, 19);
        cases.push_back({"pre-tree single symbol 19", b});
    }
    {
        Bits b = with_pre_tree_symbol(3);  // every literal/length length 1
        b.put(9, 3);
        cases.push_back({"literal lengths overfill", b});
    }
    {
        // Pre-tree: "0" one zero, "10" a run of 20 + 9-bit count, "11" a length 1.
        Bits b = with_pre_tree({1, 0, 2, 2});
        b.put(9, 511).put(2, 3).put(2, 3).put(2, 2).put(9, 487).put(1, 0).put(2, 3);
        cases.push_back({"literal count 511", b});
    }
    {
        Bits b = with_pre_tree_symbol(0);
        b.put(9, 0).put(9, 510);
        cases.push_back({"literal single symbol 510", b});
    }
    {
        // Pre-tree: "0" a run of 20 + 9-bit count zeros, "1" a length 1. Two
        // lengths of 1 make a complete code; 509 zeros behind them pass entry 510.
        Bits b = with_pre_tree({0, 0, 1, 1});
        b.put(9, 510).put(1, 1).put(1, 1).put(1, 0).put(9, 489);
        cases.push_back({"zero run past 510 entries", b});
    }
    {
        Bits b = with_pre_tree_symbol(0);
        b.put(9, 0).put(9, 'A').put(4, 15).put(3, 1).put(3, 1);
        for (int i = 2; i < 15; i++) b.put(3, 0);
        cases.push_back({"position count 15", b});
    }
    {
        Bits b = with_pre_tree_symbol(0);
        b.put(9, 0).put(9, 'A').put(4, 0).put(4, 14);
        cases.push_back({"position single symbol 14", b});
    }
    return cases;
}

TEST(Lh5BadTable, CoreReportsEveryMalformedTable) {
    for (const BadCase& c : bad_cases()) {
        const std::vector<uint8_t> coded = c.stream.bytes();
        std::vector<uint8_t> out(100);
        EXPECT_EQ(lh5_decode_stream(coded, out), 1) << c.what;
        EXPECT_EQ(lzh_decode_module(module_around('5', coded, 100), out), 2) << c.what;
    }
}

TEST(Lh5BadTableDeathTest, ProgramPrintsBadTableAndEndsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const BadCase& c : bad_cases()) {
        const std::vector<uint8_t> module = module_around('5', c.stream.bytes(), 100);
        std::vector<uint8_t> out(100);
        EXPECT_EXIT(lzh_extract(module, out), testing::ExitedWithCode(1), "^Bad table\n$") << c.what;
    }
}

// Blocks written the same way with complete codes decode, so the cases
// above fail for their tables and not for the way they are written.
TEST(Lh5BadTable, WellFormedTwinsDecode) {
    Bits single = with_pre_tree_symbol(0);
    single.put(9, 0).put(9, 'A').put(4, 0).put(4, 0);
    std::vector<uint8_t> out(100);
    EXPECT_EQ(lh5_decode_stream(single.bytes(), out), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(100, 'A'));

    // Pre-tree: symbol 0 is "0", symbol 3 (length 1) is "1"; literals 0 and 1
    // take one bit each; then 100 literals, alternating.
    Bits two = with_pre_tree({1, 0, 0, 1});
    two.put(9, 2).put(1, 1).put(1, 1).put(4, 0).put(4, 0);
    std::vector<uint8_t> expected(100);
    for (size_t i = 0; i < 100; i++) {
        expected[i] = static_cast<uint8_t>(i & 1);
        two.put(1, expected[i]);
    }
    EXPECT_EQ(lh5_decode_stream(two.bytes(), out), 0);
    EXPECT_EQ(out, expected);
}

}  // namespace
