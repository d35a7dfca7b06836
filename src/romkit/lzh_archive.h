#pragma once
// Reading the members of an LZH archive written by any LZH archiver:
// header levels 0, 1 and 2 with their extended headers.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lh5/lh5_core.h"

namespace romkit {

struct LzhMember {
    std::string method;  // the five-character id, "-lh5-"
    uint8_t level = 0;
    std::span<const uint8_t> data;  // the coded data, extended headers left out
    uint32_t original_size = 0;
    bool has_crc = false;  // very old level-0 headers carry none
    uint16_t crc = 0;
    uint32_t packed_size = 0;  // the coded data alone
    std::string name;          // directory and name joined by '/', as stored
    uint32_t stamp = 0;        // MS-DOS date and time, or Unix time when unix_stamp
    bool unix_stamp = false;
    size_t size = 0;  // header, extended headers and data: the next member's offset
};

// Reads the member whose header starts at `at`; an empty text on success,
// else why not. A zero byte at `at` ends the archive: "no member".
std::string read_member(std::span<const uint8_t> archive, size_t at, LzhMember& member);

constexpr const char* NO_MEMBER = "no member in the archive";

// The member at the archive's start.
std::string read_first_member(std::span<const uint8_t> archive, LzhMember& member);

// Every member up to the end byte or the end of the file; `problem` tells
// why the walk stopped before either (empty when it did not).
std::vector<LzhMember> read_members(std::span<const uint8_t> archive, std::string& problem);

// The largest member romkit unpacks; larger claims are refused before any allocation.
constexpr uint32_t UNPACK_LIMIT = 256u << 20;

// Decodes a member of method -lh0-, -lh4- or -lh5- and checks its CRC-16;
// an empty text on success, else why it failed.
std::string unpack_member(const LzhMember& member, std::vector<uint8_t>& out);

// As unpack_member, handing the bytes to `sink` as they are decoded, so a
// member the CRC-16 then refuses has been handed on in full. When the sink
// stops the decode, the text is SINK_STOPPED.
std::string unpack_member_to(const LzhMember& member, Lh5Sink sink, void* context);

inline constexpr const char* SINK_STOPPED = "output refused";

}  // namespace romkit
