#pragma once
// Huffman code lengths with a length limit, and their canonical codes in
// the order the -lh5- decoder's table builder assigns them.
#include <cstdint>
#include <span>
#include <vector>

namespace romkit {

// Lengths for symbols with the given frequencies, none above `limit`; the
// lengths of the used symbols fill the code space exactly. Needs at least
// two symbols with a frequency above 0; unused symbols get length 0.
std::vector<uint8_t> huffman_lengths(std::span<const uint32_t> freq, unsigned limit);

// Codes by length, then by symbol within a length (shortest codes first).
std::vector<uint16_t> canonical_codes(std::span<const uint8_t> lengths);

}  // namespace romkit
