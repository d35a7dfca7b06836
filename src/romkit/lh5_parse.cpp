#include "romkit/lh5_parse.h"

#include <algorithm>

namespace romkit {

namespace {

constexpr uint32_t HASH_BITS = 15;
constexpr uint32_t CHAIN_SLOTS = 8192;  // covers LH5_MAX_BACK
constexpr uint32_t MAX_CHAIN = 1024;
constexpr uint32_t LAZY_LIMIT = 128;        // a match this long is taken without looking one byte on
constexpr uint32_t FAR_SHORT_MATCH = 4096;  // a 3-byte match farther back costs more than 3 literals

struct Match {
    uint32_t length = 0;
    uint32_t back = 0;
};

class MatchFinder {
public:
    explicit MatchFinder(std::span<const uint8_t> data)
        : data_(data), head_(1u << HASH_BITS, -1), prev_(CHAIN_SLOTS, -1) {}

    // Adds `pos` to its chain; positions too near the end to hash are skipped.
    void insert(uint32_t pos) {
        if (pos + LH5_MIN_MATCH > data_.size()) return;
        const uint32_t h = hash(pos);
        prev_[pos % CHAIN_SLOTS] = head_[h];
        head_[h] = static_cast<int32_t>(pos);
    }

    // The longest earlier match for `pos`, which must already be inserted.
    Match longest(uint32_t pos) const {
        Match best;
        const uint32_t room = static_cast<uint32_t>(std::min<size_t>(LH5_MAX_MATCH, data_.size() - pos));
        if (room < LH5_MIN_MATCH) return best;
        const uint8_t* here = data_.data() + pos;
        int32_t cand = prev_[pos % CHAIN_SLOTS];
        for (uint32_t chain = MAX_CHAIN; cand >= 0 && chain != 0; chain--) {
            const uint32_t back = pos - static_cast<uint32_t>(cand);
            if (back > LH5_MAX_BACK) break;
            const uint8_t* there = data_.data() + cand;
            if (there[best.length] == here[best.length] || best.length == 0) {
                uint32_t len = 0;
                while (len < room && there[len] == here[len]) len++;
                if (len > best.length) {
                    best = {len, back};
                    if (len == room) break;
                }
            }
            cand = prev_[static_cast<uint32_t>(cand) % CHAIN_SLOTS];
        }
        if (best.length < LH5_MIN_MATCH || (best.length == LH5_MIN_MATCH && best.back > FAR_SHORT_MATCH)) return {};
        return best;
    }

private:
    uint32_t hash(uint32_t pos) const {
        const uint32_t v = uint32_t{data_[pos]} << 16 | uint32_t{data_[pos + 1]} << 8 | data_[pos + 2];
        return (v * 2654435761u) >> (32 - HASH_BITS);
    }

    std::span<const uint8_t> data_;
    std::vector<int32_t> head_;
    std::vector<int32_t> prev_;
};

Lh5Token match_token(const Match& m) {
    return {static_cast<uint16_t>(253 + m.length), static_cast<uint16_t>(m.back - 1)};
}

}  // namespace

std::vector<Lh5Token> lh5_parse(std::span<const uint8_t> data) {
    std::vector<Lh5Token> tokens;
    MatchFinder finder(data);
    const uint32_t size = static_cast<uint32_t>(data.size());
    // A match found at pos - 1, waiting to see if pos does better. It always
    // leaves bytes behind it, so the loop settles it before the end.
    Match pending;
    uint32_t pos = 0;
    while (pos < size) {
        finder.insert(pos);
        const Match here = finder.longest(pos);
        if (pending.length != 0) {
            if (here.length > pending.length) {
                tokens.push_back({data[pos - 1], 0});
                pending = here;
                pos++;
                continue;
            }
            tokens.push_back(match_token(pending));
            const uint32_t end = pos - 1 + pending.length;
            for (uint32_t p = pos + 1; p < end; p++) finder.insert(p);
            pos = end;
            pending = {};
            continue;
        }
        if (here.length >= LAZY_LIMIT) {
            tokens.push_back(match_token(here));
            for (uint32_t p = pos + 1; p < pos + here.length; p++) finder.insert(p);
            pos += here.length;
        } else if (here.length != 0) {
            pending = here;
            pos++;
        } else {
            tokens.push_back({data[pos], 0});
            pos++;
        }
    }
    return tokens;
}

}  // namespace romkit
