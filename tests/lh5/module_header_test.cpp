// What lzh_extract accepts as a module before any decoding starts.
#include <gtest/gtest.h>

#include <numeric>

#include "lh5/lzh_extract.h"
#include "module_bytes.h"
#include "romkit/lzh_module.h"

using lh5_test::reseal;

namespace {

// Output is prefilled with this byte, so any other value shows that lzh_extract wrote output.
constexpr uint8_t UNTOUCHED = 0xA5;

std::vector<uint8_t> sample_data(size_t n) {
    std::vector<uint8_t> data(n);
    // The multiply and the shifted XOR vary the bytes. For example, i = 32 gives 224 ^ 1 = 0xE1.
    for (size_t i = 0; i < n; i++) data[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
    return data;
}

bool untouched(const std::vector<uint8_t>& out) {
    return std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == UNTOUCHED; });
}

TEST(LzhExtractHeader, FirstByteZeroIsNoModule) {
    // Byte 0 is the header length, so all-zero input has no header and is refused.
    const std::vector<uint8_t> input(64, 0);
    std::vector<uint8_t> out(64, UNTOUCHED);
    EXPECT_EQ(lzh_extract(input, out), 1);
    EXPECT_TRUE(untouched(out));
}

TEST(LzhExtractHeader, ChecksumMismatchIsRefused) {
    const std::vector<uint8_t> data = sample_data(1000);
    std::vector<uint8_t> module = romkit::make_module(data, "MAIN.BIN", 0x50000000);
    // Byte 1 is the header checksum, and flipping one bit makes it disagree with the summed header
    // bytes.
    module[1] ^= 0x01;
    std::vector<uint8_t> out(1000, UNTOUCHED);
    EXPECT_EQ(lzh_extract(module, out), 1);
    EXPECT_TRUE(untouched(out));
}

TEST(LzhExtractHeader, OtherMethodsAndIdsAreRefused) {
    const std::vector<uint8_t> data = sample_data(1000);
    const std::vector<uint8_t> good = romkit::make_module(data, "MAIN.BIN", 0, romkit::Method::lh5);
    struct Case {
        size_t at;
        char value;
    };
    // Bytes 2 to 6 hold the "-lh5-" id with the method at byte 5. Each case changes one byte and
    // reseals, so the id alone is wrong.
    const Case cases[] = {{5, '1'}, {5, '2'}, {5, '3'}, {5, '6'}, {5, '7'}, {5, 'd'},
                          {5, ' '}, {2, '+'}, {3, 'L'}, {4, 'z'}, {6, '_'}};
    for (const Case& c : cases) {
        std::vector<uint8_t> module = good;
        module[c.at] = static_cast<uint8_t>(c.value);
        reseal(module);
        std::vector<uint8_t> out(1000, UNTOUCHED);
        EXPECT_EQ(lzh_extract(module, out), 1) << "byte " << c.at << " = '" << c.value << "'";
        EXPECT_TRUE(untouched(out));
    }
}

TEST(LzhExtractHeader, StoredModuleIsCopiedAcrossChunks) {
    // This is three full 8192-byte chunks plus a 77-byte tail.
    const std::vector<uint8_t> data = sample_data(3 * 8192 + 77);
    const std::vector<uint8_t> module = romkit::make_module(data, "RAW.BIN", 0, romkit::Method::lh0);
    ASSERT_EQ(module[5], '0');
    // The 16 spare bytes must stay untouched, showing that the copy stops at the stored size.
    std::vector<uint8_t> out(data.size() + 16, UNTOUCHED);
    EXPECT_EQ(lzh_extract(module, out), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_TRUE(untouched(std::vector<uint8_t>(out.begin() + static_cast<long>(data.size()), out.end())));
}

TEST(LzhExtractHeader, UncompressedSizeZeroWritesNothing) {
    for (romkit::Method method : {romkit::Method::lh0, romkit::Method::lh5}) {
        const std::vector<uint8_t> module = romkit::make_module({}, "EMPTY", 0, method);
        std::vector<uint8_t> out(16, UNTOUCHED);
        EXPECT_EQ(lzh_extract(module, out), 0);
        EXPECT_TRUE(untouched(out));
    }
}

// The caller's room bounds the decoder: a module that does not fit in it is
// refused before a byte is written.
TEST(LzhExtractHeader, ModuleThatDoesNotFitIsRefused) {
    const std::vector<uint8_t> data = sample_data(5000);
    const std::vector<uint8_t> coded = romkit::make_module(data, "MAIN.BIN", 0, romkit::Method::lh5);
    const std::vector<uint8_t> stored = romkit::make_module(data, "MAIN.BIN", 0, romkit::Method::lh0);

    // A full header needs module[0] + 2 bytes, and this copy is one byte short of that.
    std::vector<uint8_t> short_header(coded[0] + 1u, 0);
    std::copy(coded.begin(), coded.begin() + static_cast<long>(short_header.size()), short_header.begin());
    // With a header length of 12 the input is 14 bytes. The uncompressed size field at bytes 11 to
    // 14 runs past the header's last byte, 13.
    std::vector<uint8_t> tiny_header = {12, 0, '-', 'l', 'h', '0', '-', 0, 0, 0, 0, 0, 0, 0};
    reseal(tiny_header);

    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        size_t room;
    };
    const Case cases[] = {
        {"header cut off", short_header, data.size()},
        {"header too short for its sizes", tiny_header, data.size()},
        {"coded data cut off", std::vector<uint8_t>(coded.begin(), coded.end() - 1), data.size()},
        {"stored data cut off", std::vector<uint8_t>(stored.begin(), stored.end() - 1), data.size()},
        {"output room too small", coded, data.size() - 1},
        {"empty input", {}, data.size()},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.room, UNTOUCHED);
        EXPECT_EQ(lzh_extract(c.input, out), 1) << c.what;
        EXPECT_TRUE(untouched(out)) << c.what;
    }
    // Room of exactly the uncompressed size decodes, so the refusal above is caused by the missing
    // byte.
    std::vector<uint8_t> exact(data.size());
    EXPECT_EQ(lzh_extract(coded, exact), 0);
    EXPECT_EQ(exact, data);
}

}  // namespace
