/*
 * Checks con_show_address and con_progress_dot on the fixture screen. An address is drawn as five
 * bright hex digits at the console position, and that position does not move. Only what changed
 * since the last address is rewritten, yet cells overwritten in between are repaired. The dot
 * trail grows after the starting column and shrinks back on a cycle of 16 steps.
 */
#include <string>

#include "screen_fixture.h"

namespace {

using Progress = ScreenTest;

TEST_F(Progress, AddressIsFiveDigitsInPlace) {
    screen_row = 7;
    screen_col = 30;
    con_show_address(0x3A000);
    EXPECT_EQ(text_at(7, 30, 5), "3A000");
    EXPECT_TRUE(attrs_are(7, 30, 5, ATTR_BRIGHT));
    expect_position(7, 30);

    con_show_address(0x5);
    EXPECT_EQ(text_at(7, 30, 5), "00005");
    EXPECT_TRUE(untouched(7, 35, 45));
    expect_position(7, 30);

    con_show_address(0xFFFFF);
    EXPECT_EQ(text_at(7, 30, 5), "FFFFF");
}

// 0x123456 has six hex digits. Only the first five, "12345", are shown, and column 35 stays
// untouched.
TEST_F(Progress, AddressOfSixDigitsKeepsItsFirstFive) {
    screen_row = 7;
    screen_col = 30;
    con_show_address(0x123456);
    EXPECT_EQ(text_at(7, 30, 5), "12345");
    EXPECT_TRUE(untouched(7, 35, 1));
}

// A range shows one address after another in the same place: what changed
// since, from the leading digits to cells written over in between, shows.
TEST_F(Progress, ConsecutiveAddressesShowWhatChanged) {
    screen_row = 7;
    screen_col = 30;
    con_show_address(0x1FFFE);
    con_show_address(0x1FFFF);
    EXPECT_EQ(text_at(7, 30, 5), "1FFFF");
    con_show_address(0x20000);
    EXPECT_EQ(text_at(7, 30, 5), "20000");

    // 'x' and 'y' overwrite two digit cells. The next address must restore them even though only
    // the last digit changed.
    screen_col = 31;
    con_put_char(ATTR_NORMAL, 'x');
    screen_col = 34;
    con_put_char(ATTR_NORMAL, 'y');
    screen_col = 30;
    con_show_address(0x20001);
    EXPECT_EQ(text_at(7, 30, 5), "20001");
    EXPECT_TRUE(attrs_are(7, 30, 5, ATTR_BRIGHT));
    EXPECT_TRUE(untouched(7, 35, 45));
    expect_position(7, 30);

    // 0x123460 and 0x123461 share the five digits "12346", so the second address shows no change.
    con_show_address(0x12345F);
    con_show_address(0x123460);
    EXPECT_EQ(text_at(7, 30, 5), "12346");
    con_show_address(0x123461);
    EXPECT_EQ(text_at(7, 30, 5), "12346");

    // On a new row all five digits are drawn afresh.
    screen_row = 9;
    con_show_address(0x123462);
    EXPECT_EQ(text_at(9, 30, 5), "12346");
}

// From column 77 only three digits fit on row 7. The rest continue on row 8 at column 3, where the
// second address turns "45" into "46".
TEST_F(Progress, AnAddressAtTheRowsEndGoesOnAtTheNextRowsMargin) {
    screen_row = 7;
    screen_col = 77;
    con_show_address(0x12345);
    con_show_address(0x12346);
    EXPECT_EQ(text_at(7, 77, 3), "123");
    EXPECT_EQ(text_at(8, 3, 2), "46");
    expect_position(7, 77);
}

// Steps 0 to 7 add bright dots at columns 21 to 28 and leave column 20 alone. The position ends on
// the last dot, column 28. Steps 8 to 15 blank the dots back to normal spaces and return the
// position to 20.
TEST_F(Progress, DotTrailGrowsEightAndShrinksBack) {
    screen_row = 12;
    screen_col = 20;
    for (uint16_t step = 0; step < 8; ++step) con_progress_dot(step);
    EXPECT_TRUE(untouched(12, 20, 1));
    EXPECT_EQ(text_at(12, 21, 8), "........");
    EXPECT_TRUE(attrs_are(12, 21, 8, ATTR_BRIGHT));
    expect_position(12, 28);

    for (uint16_t step = 8; step < 16; ++step) con_progress_dot(step);
    expect_position(12, 20);
    EXPECT_EQ(text_at(12, 21, 8), std::string(8, ' '));
    EXPECT_TRUE(attrs_are(12, 21, 8, ATTR_NORMAL));
    EXPECT_TRUE(untouched(12, 29, 51));
}

TEST_F(Progress, DotCounterIsTakenModulo16) {
    screen_row = 12;
    screen_col = 20;
    // The cast wraps 65535 to 0, and 65520 is 4095 × 16. The steps therefore make two full cycles,
    // ending at column 20 with the trail blank.
    for (uint32_t step = 65520; step < 65536 + 16; ++step) con_progress_dot(static_cast<uint16_t>(step));
    expect_position(12, 20);
    EXPECT_EQ(text_at(12, 21, 8), std::string(8, ' '));
}

}  // namespace
