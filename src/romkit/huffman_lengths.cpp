/*
 * Builds length-limited Huffman code lengths in two stages. An ordinary Huffman tree first gives
 * each used symbol a depth. The number of codes per length is then corrected to fit the limit, and
 * the lengths are handed to symbols in order of falling frequency. canonical_codes turns any set
 * of lengths into codes numbered upward within each length.
 */
#include "romkit/huffman_lengths.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <queue>

namespace romkit {

namespace {

// Depth of every leaf of an ordinary Huffman tree over `used`.
std::vector<unsigned> tree_depths(std::span<const uint32_t> freq, const std::vector<uint16_t>& used) {
    // Leaves fill the first used.size() slots in the order of `used`, and joined nodes follow
    // them. A parent of -1 marks the root.
    struct Node {
        uint64_t weight;
        int parent;
    };
    std::vector<Node> nodes;
    using Entry = std::pair<uint64_t, int>;
    // A min-heap on (weight, node index), so equal weights pop the lowest index first.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    for (uint16_t sym : used) {
        heap.emplace(freq[sym], static_cast<int>(nodes.size()));
        nodes.push_back({freq[sym], -1});
    }
    while (heap.size() > 1) {
        const Entry a = heap.top();
        heap.pop();
        const Entry b = heap.top();
        heap.pop();
        const int parent = static_cast<int>(nodes.size());
        nodes.push_back({a.first + b.first, -1});
        nodes[a.second].parent = parent;
        nodes[b.second].parent = parent;
        heap.emplace(a.first + b.first, parent);
    }
    std::vector<unsigned> depth(used.size());
    for (size_t i = 0; i < used.size(); i++) {
        for (int n = static_cast<int>(i); nodes[n].parent >= 0; n = nodes[n].parent) depth[i]++;
    }
    return depth;
}

}  // namespace

std::vector<uint8_t> huffman_lengths(std::span<const uint32_t> freq, unsigned limit) {
    std::vector<uint16_t> used;
    for (size_t i = 0; i < freq.size(); i++) {
        if (freq[i] != 0) used.push_back(static_cast<uint16_t>(i));
    }
    const std::vector<unsigned> depth = tree_depths(freq, used);

    // How many codes of each length; overlong ones are cut to the limit and
    // the code space is then brought back to exactly full by lengthening the
    // deepest codes that are still short enough.
    std::vector<uint32_t> count(limit + 1, 0);
    for (unsigned d : depth) count[std::min(d, limit)]++;
    uint64_t space = 0;
    // space is the code space scaled by 2^limit. With limit 4, depths 1,2,3,4,5,5 clamp to counts
    // 1,1,1,3 and give 8+4+2+3 = 17 against 16.
    for (unsigned len = 1; len <= limit; len++) space += uint64_t{count[len]} << (limit - len);
    // Each pass moves one code up from the limit and splits the deepest shorter code into two
    // codes one level down. This keeps the number of codes and lowers space by exactly 1. In the
    // example count[3] goes to 0 and count[4] to 4, giving 16.
    while (space > (uint64_t{1} << limit)) {
        count[limit]--;
        for (unsigned len = limit - 1; len > 0; len--) {
            if (count[len] != 0) {
                count[len]--;
                count[len + 1] += 2;
                break;
            }
        }
        space--;
    }

    // The most frequent symbols take the shortest codes.
    std::vector<uint16_t> by_freq = used;
    // Stable, so symbols with equal frequency keep ascending symbol order.
    std::stable_sort(by_freq.begin(), by_freq.end(), [&](uint16_t a, uint16_t b) { return freq[a] > freq[b]; });
    std::vector<uint8_t> lengths(freq.size(), 0);
    size_t next = 0;
    for (unsigned len = 1; len <= limit; len++) {
        for (uint32_t k = 0; k < count[len]; k++) lengths[by_freq[next++]] = static_cast<uint8_t>(len);
    }
    return lengths;
}

std::vector<uint16_t> canonical_codes(std::span<const uint8_t> lengths) {
    std::array<uint32_t, 18> count{};
    for (uint8_t len : lengths) count[len]++;
    std::array<uint32_t, 18> start{};
    // Unused symbols sit in count[0], which is never read here, so they take no code space.
    // Lengths A=1, B=2, C=2 give start[2]=2 and start[3]=8, so A gets 0, B gets 10b and C gets
    // 11b.
    for (unsigned len = 1; len <= 16; len++) start[len + 1] = (start[len] + count[len]) << 1;
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (size_t i = 0; i < lengths.size(); i++) {
        if (lengths[i] != 0) codes[i] = static_cast<uint16_t>(start[lengths[i]]++);
    }
    return codes;
}

}  // namespace romkit
