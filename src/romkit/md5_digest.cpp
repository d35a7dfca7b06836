/*
 * Computes MD5 with the md5_init/update/final context and formats it as 32 lowercase hex digits in
 * md5_hex.
 */
#include "romkit/md5_digest.h"

#include <algorithm>
#include <cstdio>

#include "uuid/md5.h"

namespace romkit {

std::array<uint8_t, 16> md5_digest(std::span<const uint8_t> data) {
    Md5Context context;
    md5_init(&context);
    // One update takes at most 65,535 bytes.
    for (size_t done = 0; done < data.size();) {
        // md5_update takes a 16-bit length, so a 200,000-byte span goes in as 65,535 × 3 + 3,395.
        // An empty span skips the loop and gets the digest of no data.
        uint16_t piece = uint16_t(std::min<size_t>(data.size() - done, 0xFFFF));
        md5_update(&context, data.data() + done, piece);
        done += piece;
    }
    std::array<uint8_t, 16> digest;
    md5_final(digest.data(), &context);
    return digest;
}

std::string md5_hex(std::span<const uint8_t> data) {
    std::string s;
    char buf[3];
    for (uint8_t b : md5_digest(data)) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        s += buf;
    }
    return s;
}

}  // namespace romkit
