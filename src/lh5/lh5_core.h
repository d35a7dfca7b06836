#pragma once
// The -lh5- decoder core on a bare stream, outside any module header rules:
// romkit and the board use it directly; the program goes through lzh_extract.
#include <cstdint>
#include <span>

// Decodes `compressed` until output.size() bytes are produced.
// Returns 0 on success, 1 on a malformed code table.
int lh5_decode_stream(std::span<const uint8_t> compressed, std::span<uint8_t> output);
