#pragma once
// The program's LZH module decoder.
#include <cstdint>
#include <span>

// Decodes the module whose header-length byte is input[0] into `output`.
// `input` and `output` span the room the caller has. Returns 0 when the
// whole uncompressed size was written, 1 when there is no module, its header
// checksum or method is wrong, or it does not fit in `input` or `output`
// (nothing written then). A malformed code table prints "Bad table" and
// ends the process with exit code 1.
int lzh_extract(std::span<const uint8_t> input, std::span<uint8_t> output);
