#include "romkit/lh5_parse.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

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

uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// How many leading bytes of two runs of `room` bytes agree, eight at a time.
uint32_t common_prefix(const uint8_t* a, const uint8_t* b, uint32_t room) {
    uint32_t len = 0;
    for (; len + 8 <= room; len += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (const uint64_t diff = x ^ y; diff != 0) {
            const int bits = std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
            return len + static_cast<uint32_t>(bits) / 8;
        }
    }
    while (len < room && a[len] == b[len]) len++;
    return len;
}

// The first three bytes of a loaded 32-bit word.
constexpr uint32_t FIRST_THREE = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;

// Positions are stored BIAS up, so that an empty head (0) lies out of reach.
class MatchFinder {
public:
    explicit MatchFinder(std::span<const uint8_t> data)
        : data_(data), head_(1u << HASH_BITS, 0), prev_(CHAIN_SLOTS, 0) {}

    // Adds `pos` to its chain; positions too near the end to hash are skipped.
    void insert(uint32_t pos) {
        if (pos + LH5_MIN_MATCH > data_.size()) return;
        const uint32_t h = hash(pos);
        prev_[pos % CHAIN_SLOTS] = head_[h];
        head_[h] = pos + BIAS;
    }

    // The longest earlier match for `pos`, which must already be inserted,
    // if it is longer than `beat`; of equally long ones the nearest. Matches
    // no longer than `beat` (or shorter than three bytes) are not looked at,
    // which leaves the answer for longer ones as it would be without it.
    Match longest(uint32_t pos, uint32_t beat) const {
        const uint32_t room = static_cast<uint32_t>(std::min<size_t>(LH5_MAX_MATCH, data_.size() - pos));
        if (room < LH5_MIN_MATCH || room <= beat) return {};
        const uint8_t* here = data_.data() + pos;
        Match best{std::max(beat, LH5_MIN_MATCH - 1), 0};
        // A candidate can only do better if it agrees in the four bytes that
        // end at best.length (at first: in the first three).
        const uint8_t* probe = here;
        uint32_t mask = FIRST_THREE;
        uint32_t want = 0;
        std::memcpy(&want, here, std::min(room, 4u));
        if (best.length >= LH5_MIN_MATCH) {
            probe = here + best.length - 3;
            mask = ~0u;
            want = load32(probe);
        }
        want &= mask;
        const uint32_t at = pos + BIAS;
        uint32_t cand = prev_[pos % CHAIN_SLOTS];
        for (uint32_t chain = MAX_CHAIN; chain != 0; chain--, cand = prev_[cand % CHAIN_SLOTS]) {
            const uint32_t back = at - cand;
            if (back > LH5_MAX_BACK) break;
            if ((load32(probe - back) & mask) != want) continue;
            const uint32_t len = common_prefix(here - back, here, room);
            if (len <= best.length) continue;
            best = {len, back};
            if (len == room) break;
            probe = here + len - 3;
            mask = ~0u;
            want = load32(probe);
        }
        if (best.back == 0 || (best.length == LH5_MIN_MATCH && best.back > FAR_SHORT_MATCH)) return {};
        return best;
    }

private:
    static constexpr uint32_t BIAS = CHAIN_SLOTS;

    uint32_t hash(uint32_t pos) const {
        const uint32_t v = uint32_t{data_[pos]} << 16 | uint32_t{data_[pos + 1]} << 8 | data_[pos + 2];
        return (v * 2654435761u) >> (32 - HASH_BITS);
    }

    std::span<const uint8_t> data_;
    std::vector<uint32_t> head_;
    std::vector<uint32_t> prev_;
};

Lh5Token match_token(const Match& m) {
    return {static_cast<uint16_t>(253 + m.length), static_cast<uint16_t>(m.back - 1)};
}

// Where a parse stands: the next position to look at, and a match found
// at pos - 1, waiting to see if pos does better. A waiting match always
// leaves bytes behind it, so the parse settles it before the end.
struct ParseState {
    uint32_t pos = 0;
    Match pending;
};

// One more position looked at; the matches are taken lazily.
void parse_step(MatchFinder& finder, std::span<const uint8_t> data, ParseState& at, std::vector<Lh5Token>& tokens) {
    uint32_t& pos = at.pos;
    Match& pending = at.pending;
    finder.insert(pos);
    // Only a longer match than the one waiting changes anything.
    const Match here = finder.longest(pos, pending.length);
    if (pending.length != 0) {
        if (here.length > pending.length) {
            tokens.push_back({data[pos - 1], 0});
            pending = here;
            pos++;
            return;
        }
        tokens.push_back(match_token(pending));
        const uint32_t end = pos - 1 + pending.length;
        for (uint32_t p = pos + 1; p < end; p++) finder.insert(p);
        pos = end;
        pending = {};
        return;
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

// A position where the parse of the second half stood with nothing
// pending, and how many tokens it had made by then.
struct FreshStart {
    uint32_t pos;
    size_t tokens;
};

constexpr size_t MAX_FRESH_STARTS = 65536;

// The parse from `from` to the end, as if everything before had been
// parsed: the finder only ever looks LH5_MAX_BACK bytes back, so it is
// given the CHAIN_SLOTS positions before `from` first.
void parse_second_half(std::span<const uint8_t> data, uint32_t from, std::vector<Lh5Token>& tokens,
                       std::vector<FreshStart>& fresh) {
    MatchFinder finder(data);
    for (uint32_t p = from > CHAIN_SLOTS ? from - CHAIN_SLOTS : 0; p < from; p++) finder.insert(p);
    ParseState at{from, {}};
    while (at.pos < data.size()) {
        if (at.pending.length == 0 && fresh.size() < MAX_FRESH_STARTS) fresh.push_back({at.pos, tokens.size()});
        parse_step(finder, data, at, tokens);
    }
}

}  // namespace

// The second half is parsed on a second thread from its first byte with
// nothing pending. The first half's parse runs on past the middle until it
// stands where the second one stood with nothing pending; from there on the
// two would make the same tokens, so the second half's are taken. Should
// they never meet, the first parse simply goes on to the end.
std::vector<Lh5Token> lh5_parse(std::span<const uint8_t> data, size_t two_threads_from) {
    std::vector<Lh5Token> tokens;
    // One token a byte at most; pages never written are never taken.
    tokens.reserve(data.size());
    const uint32_t size = static_cast<uint32_t>(data.size());
    const uint32_t middle = data.size() >= two_threads_from ? size / 2 : size;
    std::vector<Lh5Token> second;
    std::vector<FreshStart> fresh;
    std::thread helper;
    if (middle < size) {
        try {
            second.reserve(size - middle);
            fresh.reserve(MAX_FRESH_STARTS);
            helper = std::thread(parse_second_half, data, middle, std::ref(second), std::ref(fresh));
        } catch (const std::system_error&) {
            // No thread to be had: one parse does it all.
        }
    }
    const uint32_t first_end = helper.joinable() ? middle : size;
    MatchFinder finder(data);
    ParseState at;
    while (at.pos < first_end) parse_step(finder, data, at, tokens);
    if (helper.joinable()) helper.join();
    size_t next = 0;
    while (at.pos < size) {
        if (at.pending.length == 0) {
            while (next < fresh.size() && fresh[next].pos < at.pos) next++;
            if (next < fresh.size() && fresh[next].pos == at.pos) {
                tokens.insert(tokens.end(), second.begin() + static_cast<ptrdiff_t>(fresh[next].tokens), second.end());
                break;
            }
        }
        parse_step(finder, data, at, tokens);
    }
    return tokens;
}

}  // namespace romkit
