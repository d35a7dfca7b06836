#pragma once
// The -lh5- decoder core on a bare stream, outside any module header rules:
// romkit and the board use it directly; the program goes through lzh_extract.
#include <cstdint>
#include <span>

// Decodes `compressed` until output.size() bytes are produced; past its end
// the stream reads as zero bits. Returns 0 on success, 1 on a malformed code
// table. The decoder keeps one state for the process: not reentrant.
int lh5_decode_stream(std::span<const uint8_t> compressed, std::span<uint8_t> output);

// Takes the next decoded bytes; anything but 0 stops the decode.
using Lh5Sink = int (*)(std::span<const uint8_t> bytes, void* context);

// As lh5_decode_stream, handing the `size` bytes to `sink` in order, up to
// 16 KB at a time, as they are decoded. 0, 1 a malformed code table, 2 the
// sink stopped it.
int lh5_decode_to(std::span<const uint8_t> compressed, uint64_t size, Lh5Sink sink, void* context);

// A module header as the program reads it: level 1, no extended headers.
struct LzhHeader {
    uint8_t method = 0;        // '0', '4' or '5'
    uint32_t data_offset = 0;  // H + 2: the coded data follows the header directly
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
};

// Reads the header of the module at input[0]. 0 with `header` filled in, or
// 1: no module (header length 0), a header cut off by the end of `input` or
// too short for its fields, a checksum mismatch, a method other than
// -lh0-, -lh4-, -lh5-.
int lzh_read_header(std::span<const uint8_t> input, LzhHeader& header);

// Decodes the module at input[0] into the first uncompressed-size bytes of
// `output` (-lh4- exactly like -lh5-; the CRC-16 is not checked).
// 0 decoded; 1 as lzh_read_header, or when the coded data lies past the end
// of `input` or the output past the end of `output` (nothing written then);
// 2 a malformed code table.
int lzh_decode_module(std::span<const uint8_t> input, std::span<uint8_t> output);
