#pragma once
// The program's LZH module decoder. Inline, so that romkit and the board,
// which share the decoder but not the program's platform, never link it.
#include <cstdint>
#include <span>

#include "driver/exit_codes.h"
#include "lh5/lh5_core.h"
#include "machine/platform.h"

// Decodes the module whose header-length byte is input[0] into `output`.
// `input` and `output` span the room the caller has. Returns 0 when the
// whole uncompressed size was written, 1 when there is no module, its header
// checksum or method is wrong, or it does not fit in `input` or `output`
// (nothing written then). A malformed code table prints "Bad table" and
// ends the process with exit code 1.
inline int lzh_extract(std::span<const uint8_t> input, std::span<uint8_t> output) {
    const int result = lzh_decode_module(input, output);
    if (result == 2) {
        stdout_write("Bad table\n");
        end_process(EXIT_NO_DECODE);
    }
    return result;
}
