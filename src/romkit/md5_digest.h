#pragma once
// MD5 of a byte run, for digests that md5sum can confirm.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace romkit {

std::array<uint8_t, 16> md5_digest(std::span<const uint8_t> data);
std::string md5_hex(std::span<const uint8_t> data);

}  // namespace romkit
