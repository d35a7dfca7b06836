#pragma once
// LZH modules as they stand inside an image: finding, reading, decoding.
// Every read is checked against the image's end.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace romkit {

constexpr uint32_t MAIN_BLOCK = 0x2000;

struct ModuleHeader {
    uint32_t offset = 0;        // of the header-length byte
    uint8_t header_length = 0;  // H
    bool header_checksum_ok = false;
    std::string method;   // "-lh5-"
    uint32_t packed = 0;  // compressed size as the header gives it
    uint32_t original = 0;
    uint32_t stamp = 0;
    uint8_t level = 0;
    std::string name;
    uint16_t crc = 0;
    uint32_t data_offset = 0;  // behind the header and any extended headers
    uint32_t data_length = 0;  // coded bytes
    bool complete = false;     // header and data lie inside the image
};

// A level-0 or level-1 header at `at`, or nothing when the bytes there are not one.
std::optional<ModuleHeader> read_module_header(std::span<const uint8_t> image, uint32_t at);

// Every module in the image, in order.
std::vector<ModuleHeader> list_modules(std::span<const uint8_t> image);

// The first 8 KB block that starts with the main system-BIOS module's header.
std::optional<uint32_t> find_main_module(std::span<const uint8_t> image);

enum class DecodeResult { ok, unsupported_method, bad_table, incomplete, too_large };

// Decodes a module's data (-lh0-, -lh4-, -lh5-) into `out`, at most `limit` bytes.
DecodeResult decode_module(std::span<const uint8_t> image, const ModuleHeader& header, std::vector<uint8_t>& out,
                           uint32_t limit);

}  // namespace romkit
