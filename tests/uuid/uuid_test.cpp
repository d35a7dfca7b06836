#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/harness.h"
#include "uuid/uuid.h"

namespace {

TEST(Uuid, VersionVariantAndNodeBits) {
    for (const char* seed : {"", "board-42", "a much longer seed text for the node field"}) {
        uint8_t record[UUID_SIZE];
        uuid_create(record, seed);
        EXPECT_EQ(record[7] & 0xF0, 0x10) << seed;
        EXPECT_EQ(record[8] & 0xC0, 0x80) << seed;
        EXPECT_EQ(record[10] & 0x80, 0x80) << seed;
    }
}

// The generator's first value; the expected numbers are worked by hand from
// m = 971 + 7, ia = 11113 + 1907, ib = 104322 + 73939 and irand = 4181 + (s + p).
TEST(Uuid, ClockSequenceFromTimestampAndProcess) {
    struct Case {
        uint64_t timestamp;
        uint16_t process;
        uint16_t sequence;
    };
    const Case cases[] = {
        {0, 0, 0x0FAA},                           // irand 414FEBh
        {0x0001000200040008ULL, 0xFFF1, 0x0FAA},  // s = 000Fh, s + p wraps to 0
        {0, 1, 0x13FC},                           // irand 4153BDh
        {0x0000000000010000ULL, 0, 0x13FC},       // s = 1, from bits 16-31
    };
    for (const Case& c : cases)
        EXPECT_EQ(uuid_clock_sequence(c.timestamp, c.process), c.sequence)
            << std::hex << c.timestamp << ' ' << c.process;
}

// The time fields count 100-ns steps since 1582 from the calendar clock.
TEST(Uuid, TimestampIsNow) {
    uint8_t record[UUID_SIZE];
    uint64_t before = uint64_t(time(nullptr)) * 10000000ULL + 0x01B21DD213814000ULL;
    uuid_create(record, "x");
    uint64_t t = 0;
    for (int i = 0; i < 7; ++i) t |= uint64_t(record[i]) << (8 * i);
    t |= uint64_t(record[7] & 0x0F) << 56;
    EXPECT_GE(t + 10000000ULL, before);
    EXPECT_LE(t, before + 20000000ULL);
}

// The node folds MD5(bytes 0..9 + seed) into six bytes; md5sum is the referee.
TEST(Uuid, NodeComesFromTheDigestOfTimeAndSeed) {
    harness::TempDir dir;
    for (std::string seed : {std::string(), std::string("seed"), std::string(100, 'z')}) {
        uint8_t record[UUID_SIZE];
        uuid_create(record, seed.c_str());
        std::vector<uint8_t> message(10 + seed.size());
        std::copy(record, record + 10, message.begin());
        std::copy(seed.begin(), seed.end(), message.begin() + 10);
        harness::write_bytes(dir / "m.bin", message);
        harness::RunResult r = harness::run({"/usr/bin/md5sum", (dir / "m.bin").string()});
        ASSERT_EQ(r.exit_code, 0);
        uint8_t node[6] = {};
        for (int j = 0; j < 16; ++j) {
            unsigned byte = 0;
            std::sscanf(r.out.c_str() + 2 * j, "%2x", &byte);
            node[j % 6] ^= uint8_t(byte);
        }
        node[0] |= 0x80;
        for (int j = 0; j < 6; ++j) EXPECT_EQ(record[10 + j], node[j]) << "seed '" << seed << "' byte " << j;
    }
}

}  // namespace
