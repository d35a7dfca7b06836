// Decoding -lh5- data: streams from romkit's encoder and hand-made ones that
// pin the decoder's own rules.
#include <gtest/gtest.h>

#include <random>

#include "lh5/lh5_core.h"
#include "lh5/lzh_extract.h"
#include "module_bytes.h"
#include "romkit/lh5_parse.h"
#include "romkit/lzh_module.h"

using lh5_test::Bits;
using lh5_test::module_around;
using lh5_test::reseal;

namespace {

// Random bytes with repeats placed so that matches run over the 8 KB chunk
// boundaries, ending in a short chunk.
std::vector<uint8_t> chunk_crossing_data() {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(8000);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> repeat(data.begin(), data.begin() + 600);
    data.insert(data.end(), repeat.begin(), repeat.end());
    while (data.size() < 2 * 8192 + 1234) data.push_back(static_cast<uint8_t>(rng() % 4));
    return data;
}

TEST(Lh5Decode, MatchOverChunkBoundaryAndShortLastChunk) {
    const std::vector<uint8_t> data = chunk_crossing_data();
    bool crosses = false;
    size_t pos = 0;
    for (const romkit::Lh5Token& t : romkit::lh5_parse(data)) {
        const size_t len = t.symbol < 256 ? 1 : t.symbol - 253u;
        if (t.symbol >= 256 && pos < 8192 && pos + len > 8192) crosses = true;
        pos += len;
    }
    ASSERT_TRUE(crosses) << "the fixture must hold a match over the first chunk boundary";

    const std::vector<uint8_t> module = romkit::make_module(data, "X.BIN", 0, romkit::Method::lh5);
    std::vector<uint8_t> out(data.size());
    ASSERT_EQ(lzh_extract(module, out), 0);
    EXPECT_EQ(out, data);
}

TEST(Lh5Decode, WrongCrcIsStillDecoded) {
    const std::vector<uint8_t> data = chunk_crossing_data();
    std::vector<uint8_t> module = romkit::make_module(data, "X.BIN", 0, romkit::Method::lh5);
    const size_t crc_at = module[0] - 3u;
    module[crc_at] ^= 0xFF;
    reseal(module);
    std::vector<uint8_t> out(data.size());
    ASSERT_EQ(lzh_extract(module, out), 0);
    EXPECT_EQ(out, data);
}

TEST(Lh5Decode, MethodFourIsDecodedLikeFive) {
    const std::vector<uint8_t> data = chunk_crossing_data();
    std::vector<uint8_t> module = romkit::make_module(data, "X.BIN", 0, romkit::Method::lh5);
    module[5] = '4';
    reseal(module);
    std::vector<uint8_t> out(data.size());
    ASSERT_EQ(lzh_extract(module, out), 0);
    EXPECT_EQ(out, data);
}

// Block size, then each of the three codes in the count-0 form: the pre-tree
// as symbol 0, literals as `literal`, positions as 0.
Bits single_symbol_block(uint16_t block_size, uint16_t literal) {
    Bits bits;
    bits.put(16, block_size).put(5, 0).put(5, 0).put(9, 0).put(9, literal).put(4, 0).put(4, 0);
    return bits;
}

TEST(Lh5Decode, CountZeroFormTakesNoBits) {
    const std::vector<uint8_t> coded = single_symbol_block(20000, 'A').bytes();
    ASSERT_EQ(coded.size(), 7u);
    const std::vector<uint8_t> module = module_around('5', coded, 20000);
    std::vector<uint8_t> out(20000);
    ASSERT_EQ(lzh_extract(module, out), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(20000, 'A'));
}

// A stream whose every symbol is a match of length 3 at distance 1 from the
// first output byte on: it copies from before its start, out of whatever the
// window holds when the decode begins.
TEST(Lh5Decode, ACorruptStreamDecodesAlikeWhateverCameBefore) {
    const std::vector<uint8_t> corrupt = module_around('5', single_symbol_block(300, 256).bytes(), 300);
    std::vector<std::vector<uint8_t>> outputs;
    for (const uint8_t earlier : {'A', 'B'}) {
        SCOPED_TRACE(earlier);
        const std::vector<uint8_t> previous = module_around('5', single_symbol_block(9000, earlier).bytes(), 9000);
        std::vector<uint8_t> previous_out(9000);
        ASSERT_EQ(lzh_extract(previous, previous_out), 0);
        ASSERT_EQ(previous_out, std::vector<uint8_t>(9000, earlier));
        std::vector<uint8_t> out(300, 0xEE);
        ASSERT_EQ(lzh_extract(corrupt, out), 0);
        outputs.push_back(out);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], std::vector<uint8_t>(300, 0));
}

// A block size field of 0 is a block of 65,536 symbols; behind the
// compressed size the reader feeds zero bits (not the bytes that follow),
// which read as a block of literal 0 bytes.
TEST(Lh5Decode, BlockSizeZeroAndZeroBitsAfterTheData) {
    const std::vector<uint8_t> coded = single_symbol_block(0, 'A').bytes();
    std::vector<uint8_t> module = module_around('5', coded, 65536 + 300);
    module.insert(module.end(), 64, 0xFF);
    std::vector<uint8_t> out(65536 + 300);
    ASSERT_EQ(lzh_extract(module, out), 0);
    std::vector<uint8_t> expected(65536, 'A');
    expected.resize(65536 + 300, 0);
    EXPECT_EQ(out, expected);
}

// The bare core decodes without any header and never reads past its span.
TEST(Lh5Decode, BareStreamStopsAtItsSpan) {
    const std::vector<uint8_t> data = chunk_crossing_data();
    std::vector<uint8_t> coded = romkit::lh5_encode(data);
    std::vector<uint8_t> out(data.size());
    ASSERT_EQ(lh5_decode_stream(coded, out), 0);
    EXPECT_EQ(out, data);

    const std::vector<uint8_t> cut(coded.begin(), coded.begin() + static_cast<long>(coded.size() / 2));
    std::vector<uint8_t> cut_out(data.size());
    EXPECT_EQ(lh5_decode_stream(cut, cut_out), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4096, cut_out.begin()));
}

}  // namespace
