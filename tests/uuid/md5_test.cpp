/*
 * Checks the MD5 routines against published digests and against md5sum. Each message goes through
 * md5_init, then md5_update in pieces of a chosen size, then md5_final. Feeding the same message
 * in different piece sizes exercises how partial 64-byte blocks are carried across update calls. A
 * last test checks that md5_final leaves every byte of the context zero.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/harness.h"
#include "uuid/md5.h"

namespace {

// Writes two lower-case hex digits per byte, the form md5sum prints and the reference digests use.
// two holds both digits and the terminator.
std::string hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char two[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

// piece is the most bytes handed to one md5_update call, and the last call gets the remainder. An
// empty message makes no update call, so its digest comes from init and final alone.
std::string md5_in_pieces(const std::vector<uint8_t>& message, size_t piece) {
    Md5Context context;
    md5_init(&context);
    for (size_t done = 0; done < message.size(); done += piece) {
        size_t n = std::min(piece, message.size() - done);
        // The count is cast to 16 bits, so piece must stay at or below 65535. A longer message
        // takes several calls.
        md5_update(&context, message.data() + done, uint16_t(n));
    }
    uint8_t digest[16];
    md5_final(digest, &context);
    return hex(digest, 16);
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Md5, ReferenceSuiteWholeAndBytewise) {
    struct Case {
        const char* message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> message = bytes_of(c.message);
        // 65535 passes each of these messages in one call. 1 splits every byte apart, and 7 is an
        // odd stride whose calls straddle 64-byte block edges.
        EXPECT_EQ(md5_in_pieces(message, 65535), c.digest) << c.message;
        EXPECT_EQ(md5_in_pieces(message, 1), c.digest) << c.message;
        EXPECT_EQ(md5_in_pieces(message, 7), c.digest) << c.message;
    }
}

// Lengths at the padding edges and past one call's 16-bit count, checked by md5sum.
TEST(Md5, AgreesWithMd5sumAtPaddingEdges) {
    harness::TempDir dir;
    // Padding adds a 0x80 byte and an 8-byte length. 55 + 9 = 64 still fits one block, while 56
    // needs a second. 63, 64 and 65 sit around one block and 119, 120 around two. 70000 is more
    // than one 16-bit call can carry.
    for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 70000u}) {
        std::vector<uint8_t> message(length);
        // The pattern changes from byte to byte, so a dropped or repeated byte changes the digest.
        for (size_t i = 0; i < length; ++i) message[i] = uint8_t(i * 131 + 7);
        harness::write_bytes(dir / "m.bin", message);
        harness::RunResult r = harness::run({"/usr/bin/md5sum", (dir / "m.bin").string()});
        ASSERT_EQ(r.exit_code, 0);
        // md5sum prints the 32 hex digits first, then the file name.
        EXPECT_EQ(md5_in_pieces(message, 65535), r.out.substr(0, 32)) << length;
        EXPECT_EQ(md5_in_pieces(message, 64), r.out.substr(0, 32)) << length;
    }
}

TEST(Md5, FinalClearsTheContext) {
    Md5Context context;
    md5_init(&context);
    md5_update(&context, reinterpret_cast<const uint8_t*>("abc"), 3);
    uint8_t digest[16];
    md5_final(digest, &context);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&context);
    // Every raw byte of the context must be zero once final has run.
    for (size_t i = 0; i < sizeof context; ++i) ASSERT_EQ(raw[i], 0) << i;
}

}  // namespace
