/*
 * Fills a version-1 UUID record from three parts. The timestamp counts 100-ns units since 1582
 * from the platform clock. The clock sequence comes from a small generator seeded by the time and
 * process number. The 6-byte node is MD5 of the first ten record bytes and a seed text.
 */
#include "uuid/uuid.h"

#include <cstring>

#include "machine/platform.h"
#include "uuid/md5.h"

namespace {

// 100-ns intervals from 15 October 1582 to 1 January 1970.
constexpr uint64_t GREGORIAN_TO_UNIX = 0x01B21DD213814000ULL;

struct UuidGenerator {
    uint32_t m;
    uint32_t ia;
    uint32_t ib;
    uint32_t irand;
};

uint64_t uuid_timestamp() {
    // Seconds become 10,000,000 units and hundredths 100,000, so 1.50 s gives 15,000,000 before
    // the offset is added.
    return uint64_t(clock_seconds()) * 10000000ULL + uint64_t(clock_hundredths()) * 100000ULL + GREGORIAN_TO_UNIX;
}

UuidGenerator uuid_generator_setup(uint64_t t, uint16_t process) {
    UuidGenerator g{971, 11113, 104322, 4181};
    // XOR folds the four 16-bit pieces of the timestamp together. The sum with the process number
    // wraps at 16 bits before it is added to irand.
    uint16_t s = uint16_t(t ^ (t >> 16) ^ (t >> 32) ^ (t >> 48));
    g.irand += uint16_t(s + process);
    return g;
}

uint16_t uuid_generator_step(UuidGenerator& g) {
    g.m += 7;
    if (g.m >= 9973) g.m -= 9871;
    g.ia += 1907;
    if (g.ia >= 99991) g.ia -= 89989;
    g.ib += 73939;
    if (g.ib >= 224729) g.ib -= 96233;
    g.irand = g.irand * g.m + g.ia + g.ib;
    // The high 16 bits of irand are XORed with its low 14 bits.
    return uint16_t((g.irand >> 16) ^ (g.irand & 0x3FFF));
}

void uuid_node_from_seed(uint8_t record[UUID_SIZE], const char* seed) {
    Md5Context context;
    md5_init(&context);
    md5_update(&context, record, 10);
    size_t seed_length = std::strlen(seed);
    for (size_t done = 0; done < seed_length;) {
        uint16_t piece = uint16_t(seed_length - done > 0xFFFF ? 0xFFFF : seed_length - done);
        md5_update(&context, reinterpret_cast<const uint8_t*>(seed) + done, piece);
        done += piece;
    }
    uint8_t digest[16];
    md5_final(digest, &context);
    uint8_t node[6] = {};
    // The 16 digest bytes are folded into 6 by XOR, with byte j going into node[j % 6], and then
    // the top bit of node[0] is set.
    for (int j = 0; j < 16; ++j) node[j % 6] ^= digest[j];
    node[0] |= 0x80;
    std::memcpy(record + 10, node, 6);
}

}  // namespace

uint16_t uuid_clock_sequence(uint64_t timestamp, uint16_t process) {
    UuidGenerator generator = uuid_generator_setup(timestamp, process);
    return uuid_generator_step(generator);
}

void uuid_create(uint8_t record[UUID_SIZE], const char* seed) {
    uint16_t clock_sequence = uuid_clock_sequence(uuid_timestamp(), process_number());
    uint64_t t = uuid_timestamp();
    // The time is stored least significant byte first. Byte 7 carries the top 4 time bits under
    // version 1, and byte 8 carries binary 10 in its top two bits.
    for (int i = 0; i < 4; ++i) record[i] = uint8_t(t >> (8 * i));
    record[4] = uint8_t(t >> 32);
    record[5] = uint8_t(t >> 40);
    record[6] = uint8_t(t >> 48);
    record[7] = uint8_t(((t >> 56) & 0x0F) | 0x10);
    record[8] = uint8_t(((clock_sequence >> 8) & 0x3F) | 0x80);
    record[9] = uint8_t(clock_sequence);
    uuid_node_from_seed(record, seed);
}
