// The dump over a bus that holds a known pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "driver/run_state.h"
#include "fake_platform.h"
#include "flash/flash.h"
#include "support/harness.h"

using fake::Event;

namespace {

// Mixes the address's second byte with its low bits, so a piece read from the wrong place or in
// the wrong order gives different bytes.
uint8_t pattern(uint32_t phys) { return static_cast<uint8_t>((phys >> 8) ^ (phys * 13)); }

class DumpFixture : public ::testing::Test {
protected:
    std::vector<uint8_t> buffer = std::vector<uint8_t>(WORK_BUFFER_SIZE);
    harness::TempDir dir;

    void SetUp() override {
        fake::reset();
        fake::machine().bus_reader = pattern;
        // dump_flash works through the global work_buffer; TearDown clears it so that it never
        // points into a freed vector.
        work_buffer = buffer.data();
        con_set_video_segment(0xB800);
        // The cursor starts at row 1, column 3, and the result message is expected on row 2.
        screen_row = 1;
        screen_col = 3;
    }
    void TearDown() override { work_buffer = nullptr; }

    std::string row(int r) {
        std::string text = fake::screen_row_text(r);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

TEST_F(DumpFixture, WholeChipLowestByteFirstOnePieceAtATime) {
    for (const uint32_t size : {0x20000u, 0x40000u, 0x100000u}) {
        SCOPED_TRACE(size);
        // Called again for each size so the records and cursor start over; the framework ran SetUp
        // only once.
        SetUp();
        flash_size = size;
        const auto file = dir / "dump.bin";
        EXPECT_EQ(dump_flash(file.c_str()), 0);
        const auto bytes = harness::read_bytes(file);
        ASSERT_EQ(bytes.size(), size);
        for (uint32_t k = 0; k < size; ++k) {
            // Byte k comes from 2^32 - size + k, for example FFFE0000h + k for a 128 KB chip.
            ASSERT_EQ(bytes[k], pattern(0u - size + k)) << k;
        }
        EXPECT_EQ(row(2), "   BIOS Saved Successfully");
        EXPECT_EQ(screen_row, 3);
        // One bracket per 32 KB piece, closed before the file is written.
        EXPECT_EQ(fake::of(Event::interrupts_on).size(), size / 0x8000);
        EXPECT_TRUE(fake::machine().interrupts_on);
    }
}

TEST_F(DumpFixture, FileThatCannotBeCreated) {
    flash_size = 0x40000;
    // A missing directory makes the create fail before any bus read, and the result is 54.
    EXPECT_EQ(dump_flash((dir / "missing" / "dump.bin").c_str()), 54);
    EXPECT_EQ(row(2), "   Error -- File Create Failure");
    EXPECT_EQ(fake::screen_attribute(2, 3), 0x47);
    EXPECT_TRUE(fake::of(Event::bus_read).empty());
}

TEST_F(DumpFixture, FullDiskReportsEveryPieceThenSavedInFailure) {
    flash_size = 0x40000;
    // Writes to /dev/full fail; 40000h / 8000h gives 8 pieces, and the fake key_read answers ESC
    // (27) to each wait.
    EXPECT_EQ(dump_flash("/dev/full"), 55);
    EXPECT_EQ(fake::machine().keys_read, 8) << "one ESC wait per piece";
    EXPECT_EQ(row(22), "   Error -- File Write Failure");
    EXPECT_EQ(row(24), "   Press ESC To ContinueBIOS Saved in Failure");
    EXPECT_EQ(fake::of(Event::interrupts_on).size(), 8u);
}

}  // namespace
