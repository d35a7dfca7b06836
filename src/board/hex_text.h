#pragma once
// A number as the board's notes write it: upper-case hex with an h suffix.
#include <cstdint>
#include <cstdio>
#include <string>

namespace board {

inline std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%Xh", value);
    return text;
}

}  // namespace board
