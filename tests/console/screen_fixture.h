#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "machine/platform.h"

constexpr uint16_t COLOUR_SEGMENT = 0xB800;
constexpr uint8_t UNTOUCHED = 0xEE;  // what no console operation writes

// A screen filled with a marker byte, so every cell a test did not expect to
// change shows up.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        con_set_video_segment(COLOUR_SEGMENT);
        fill(COLOUR_SEGMENT);
        screen_row = 0;
        screen_col = 0;
    }

    static void fill(uint16_t segment) {
        auto memory = video_memory(segment);
        std::fill(memory.begin(), memory.end(), UNTOUCHED);
    }

    static uint8_t char_at(int row, int col, uint16_t segment = COLOUR_SEGMENT) {
        return video_memory(segment)[(row * SCREEN_COLS + col) * 2];
    }

    static uint8_t attr_at(int row, int col, uint16_t segment = COLOUR_SEGMENT) {
        return video_memory(segment)[(row * SCREEN_COLS + col) * 2 + 1];
    }

    // The characters of cells col .. col+count-1 of a row.
    static std::string text_at(int row, int col, int count) {
        std::string text;
        for (int c = col; c < col + count; ++c) text += static_cast<char>(char_at(row, c));
        return text;
    }

    // Whether every cell of the range has the attribute.
    static bool attrs_are(int row, int col, int count, uint8_t attr) {
        for (int c = col; c < col + count; ++c) {
            if (attr_at(row, c) != attr) return false;
        }
        return true;
    }

    static bool untouched(int row, int col, int count) {
        for (int c = col; c < col + count; ++c) {
            if (char_at(row, c) != UNTOUCHED || attr_at(row, c) != UNTOUCHED) return false;
        }
        return true;
    }

    static int untouched_bytes() {
        auto memory = video_memory(COLOUR_SEGMENT);
        return static_cast<int>(std::count(memory.begin(), memory.end(), UNTOUCHED));
    }

    static void expect_position(int row, int col) {
        EXPECT_EQ(screen_row, row);
        EXPECT_EQ(screen_col, col);
    }
};
