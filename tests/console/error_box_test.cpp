/*
 * Checks the console's error box, its ESC prompt line and its cursor calls against the fixture's
 * screen buffer and console position. feed_keys replaces standard input with a pipe, so the key
 * wait inside con_report_error reads prepared bytes. hardware_cursor_place reads the cursor back
 * through INT 10h function 3. The cursor checks compare that read-back with the console position.
 */
#include <unistd.h>

#include <string>

#include "screen_fixture.h"

namespace {

// Makes standard input a pipe holding `keys`, then its end.
void feed_keys(const std::string& keys) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(fds[1]);
    ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    close(fds[0]);
}

struct CursorPlace {
    int row;
    int col;
};

// Function 3 returns the row in DH and the column in DL.
CursorPlace hardware_cursor_place() {
    FirmwareRegs regs;
    regs.eax = 0x0300;
    fw_int10(regs);
    return {static_cast<int>((regs.edx >> 8) & 0xFF), static_cast<int>(regs.edx & 0xFF)};
}

using ErrorBox = ScreenTest;

// The prompt's 24 characters fill columns 0 to 23 of row 24, with "ESC" bright at columns 9 to 12.
// The returned place, column 24, lies just past the text. The console position stays at 4, 9.
TEST_F(ErrorBox, EscLineReturnsThePlaceBehindItsText) {
    screen_row = 4;
    screen_col = 9;
    ConPosition behind = con_press_esc_line("To Continue");
    EXPECT_EQ(text_at(24, 0, 24), "   Press ESC To Continue");
    EXPECT_TRUE(attrs_are(24, 3, 6, ATTR_NORMAL));
    EXPECT_TRUE(attrs_are(24, 9, 4, ATTR_BRIGHT));
    EXPECT_TRUE(attrs_are(24, 13, 67, ATTR_NORMAL));
    EXPECT_EQ(behind.row, 24);
    EXPECT_EQ(behind.col, 24);
    expect_position(4, 9);
}

TEST_F(ErrorBox, ShowsMessageAndPromptAndOnlyEscEndsIt) {
    // 'a', an extended key whose second code is 27, 'b', then ESC; 'z' stays unread.
    feed_keys(
        std::string("a\0\x1b"
                    "b\x1bz",
                    6));
    // The 27 inside the extended key must not end the wait. Only the plain ESC does, which is why
    // 'z' is still the next key. The message is bright on row 22, the rest of that row is blanked,
    // and row 23 stays untouched.
    screen_row = 6;
    screen_col = 40;
    con_report_error("Error -- Erase Failure");

    EXPECT_EQ(text_at(22, 0, 25), "   Error -- Erase Failure");
    EXPECT_TRUE(attrs_are(22, 3, 22, ATTR_BRIGHT));
    EXPECT_EQ(text_at(22, 25, 55), std::string(55, ' '));
    EXPECT_EQ(text_at(24, 0, 24), "   Press ESC To Continue");
    EXPECT_TRUE(untouched(23, 0, 80));
    expect_position(24, 24);
    CursorPlace cursor = hardware_cursor_place();
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cursor.col, 24);
    EXPECT_EQ(key_read(), 'z');
}

TEST_F(ErrorBox, OutputAfterTheBoxContinuesOnRow24) {
    feed_keys("\x1b");
    con_report_error("Error -- Program Failure");
    con_put_text(ATTR_NORMAL, "!");
    EXPECT_EQ(text_at(24, 24, 1), "!");
}

TEST(Cursor, HideKeepsTheShapeAndShowRestoresIt) {
    FirmwareRegs set;
    set.eax = 0x0100;
    set.ecx = 0x0607;
    fw_int10(set);

    con_hide_cursor();
    FirmwareRegs read;
    read.eax = 0x0300;
    fw_int10(read);
    EXPECT_EQ(read.ecx & 0xFFFF, 0x2607u);

    con_show_cursor();
    read = FirmwareRegs{};
    read.eax = 0x0300;
    fw_int10(read);
    EXPECT_EQ(read.ecx & 0xFFFF, 0x0607u);
}

TEST(Cursor, SyncPlacesTheHardwareCursorAtTheConsolePosition) {
    screen_row = 3;
    screen_col = 17;
    con_sync_cursor();
    CursorPlace cursor = hardware_cursor_place();
    EXPECT_EQ(cursor.row, 3);
    EXPECT_EQ(cursor.col, 17);
}

}  // namespace
