/*
 * Drives the console output routines against the fixture's marked screen and checks which cells
 * change, with which character and attribute, and where the cursor ends. Rows are 80 cells wide
 * and the screen has 25 of them. Wrapped text and new lines restart at column 3. Cells past row 24
 * are dropped while the row counter keeps advancing, and the video segment picks the buffer that
 * is written.
 */
#include <string>

#include "screen_fixture.h"

namespace {

using TextOutput = ScreenTest;

// 85 letters start at row 5 column 0. The first 80 fill row 5 and the last 5 land on row 6 at
// columns 3 to 7, so columns 0 to 2 of row 6 keep the marker and the cursor ends at (6, 8).
TEST_F(TextOutput, LongTextWrapsFromColumn79ToColumn3) {
    screen_row = 5;
    std::string text;
    for (int i = 0; i < 85; ++i) text += static_cast<char>('A' + i % 26);
    con_put_text(ATTR_VALUE, text.c_str());
    EXPECT_EQ(text_at(5, 0, 80), text.substr(0, 80));
    EXPECT_TRUE(attrs_are(5, 0, 80, ATTR_VALUE));
    EXPECT_TRUE(untouched(6, 0, 3));
    EXPECT_EQ(text_at(6, 3, 5), text.substr(80));
    EXPECT_TRUE(untouched(6, 8, 72));
    expect_position(6, 8);
}

TEST_F(TextOutput, ControlCharactersAreCellsLikeAnyOther) {
    screen_row = 2;
    screen_col = 10;
    con_put_text(ATTR_NORMAL, "a\nb\tc");
    EXPECT_EQ(text_at(2, 10, 5), "a\nb\tc");
    expect_position(2, 15);
}

TEST_F(TextOutput, PutCharDoesNotMove) {
    screen_row = 3;
    screen_col = 40;
    con_put_char(ATTR_ERROR, 'X');
    EXPECT_EQ(char_at(3, 40), 'X');
    EXPECT_EQ(attr_at(3, 40), ATTR_ERROR);
    expect_position(3, 40);
}

TEST_F(TextOutput, NewlineGoesToColumn3OfTheNextRow) {
    screen_row = 0;
    screen_col = 50;
    con_newline();
    expect_position(1, 3);
    // 4000 bytes is the whole 80 by 25 screen at two bytes a cell, so a newline moves the cursor
    // without writing anything.
    EXPECT_EQ(untouched_bytes(), 4000);
}

TEST_F(TextOutput, ClearRowBlanksTheWholeRowAndKeepsThePosition) {
    screen_row = 9;
    screen_col = 17;
    con_clear_row(4);
    EXPECT_EQ(text_at(4, 0, 80), std::string(80, ' '));
    EXPECT_TRUE(attrs_are(4, 0, 80, ATTR_NORMAL));
    EXPECT_TRUE(untouched(3, 0, 80));
    EXPECT_TRUE(untouched(5, 0, 80));
    expect_position(9, 17);
}

TEST_F(TextOutput, ClearScreenBlanksEveryCell) {
    con_clear_screen();
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        EXPECT_EQ(text_at(row, 0, 80), std::string(80, ' ')) << row;
        EXPECT_TRUE(attrs_are(row, 0, 80, ATTR_NORMAL)) << row;
    }
}

TEST_F(TextOutput, MessageRowIsBrightFromColumn3) {
    screen_row = 1;
    screen_col = 5;
    con_message_row(10, "Flashing");
    EXPECT_EQ(text_at(10, 0, 11), "   Flashing");
    EXPECT_TRUE(attrs_are(10, 3, 8, ATTR_BRIGHT));
    EXPECT_TRUE(attrs_are(10, 11, 69, ATTR_NORMAL));
    expect_position(1, 5);
}

TEST_F(TextOutput, OutputPastRow24IsDropped) {
    screen_row = 24;
    screen_col = 75;
    // Five Zs fit on row 24, which is ten bytes. The other 295 wrap at 77 cells a row: they fill
    // rows 25 to 27 and 64 cells of row 28, and none of them is written.
    con_put_text(ATTR_BRIGHT, std::string(300, 'Z').c_str());
    EXPECT_EQ(text_at(24, 75, 5), "ZZZZZ");
    EXPECT_EQ(untouched_bytes(), 4000 - 10);
    EXPECT_EQ(screen_row, 28);

    // With the cursor still on row 28, and rows 25 and 30 beyond the screen, none of these calls
    // may write a byte.
    fill(COLOUR_SEGMENT);
    con_put_char(ATTR_BRIGHT, 'Q');
    con_clear_row(25);
    con_message_row(30, "beyond");
    con_show_address(0x12345);
    EXPECT_EQ(untouched_bytes(), 4000);
}

TEST_F(TextOutput, MonochromeBoardGetsItsOwnSegment) {
    constexpr uint16_t MONO_SEGMENT = 0xB000;
    fill(MONO_SEGMENT);
    con_set_video_segment(MONO_SEGMENT);
    con_put_text(ATTR_NORMAL, "mono");
    con_set_video_segment(COLOUR_SEGMENT);
    EXPECT_EQ(char_at(0, 0, MONO_SEGMENT), 'm');
    EXPECT_EQ(char_at(0, 3, MONO_SEGMENT), 'o');
    EXPECT_EQ(untouched_bytes(), 4000);
}

}  // namespace
