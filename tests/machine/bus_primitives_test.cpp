// The flat window and the bus primitives, on a machine that records cycles.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "machine/flash_bus.h"

using fake::Event;

namespace {

// Gives each test a fresh fake machine; the tests that loop over several primitives call
// fake::reset() again inside the loop so each check sees only one primitive's records.
class BusPrimitives : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
};

// A chip whose byte at physical address a is the low byte of a * 7.
uint8_t pattern(uint32_t phys) { return static_cast<uint8_t>(phys * 7); }

TEST_F(BusPrimitives, FlatDescriptorAndRegisterImageAreHandedToTheProcessor) {
    // Any chip access loads the flat segment, so one reset call is enough to capture the
    // descriptor table, selector and register image that the processor was given.
    jedec_reset();
    // Four eight-byte entries, 32 bytes in all, compared byte for byte with what the primitive
    // handed over.
    const std::vector<uint8_t> table = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
        0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x9B, 0x00, 0x00,  //
        0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x93, 0x00, 0x00,  //
        0xFF, 0xFF, 0x00, 0x00, 0x00, 0x93, 0x8F, 0x00,
    };
    EXPECT_EQ(fake::machine().descriptor_table, table);
    EXPECT_EQ(fake::machine().selector, 0x18);
    // The register image is six bytes; only its first two are checked, and they hold 0020h low
    // byte first, which is the table's 32-byte length.
    ASSERT_EQ(fake::machine().gdtr_image.size(), 6u);
    EXPECT_EQ(fake::machine().gdtr_image[0], 0x20);
    EXPECT_EQ(fake::machine().gdtr_image[1], 0x00);
}

// Every primitive that reaches the chip does so inside the flat window, and
// closes the window before it returns; those that must turn interrupts off
// do so before their first cycle.
struct PrimitiveCase {
    // Passed to SCOPED_TRACE so that a failing expectation names the primitive.
    const char* name;
    std::function<void()> run;
    // Set for primitives whose every bus cycle must already run with interrupts off; the others
    // are held only to the flat window.
    bool turns_interrupts_off;
};

TEST_F(BusPrimitives, EveryCycleRunsInsideTheFlatWindow) {
    // 64 bytes covers the largest case: a sampled read over 4097 bytes takes 32 bytes at offsets 0
    // and 4096, which is 64 in all.
    uint8_t buffer[64] = {};
    uint16_t position = 0;
    uint8_t a = 0, b = 0;
    const std::vector<PrimitiveCase> cases = {
        {"flash_read_pair", [] { flash_read_pair(0xFFFC0000); }, false},
        {"flash_read", [&] { flash_read(buffer, 0x40000, 0, 16); }, true},
        {"flash_read_sampled", [&] { flash_read_sampled(buffer, 0x40000, 0, 4097); }, true},
        {"flash_compare", [&] { flash_compare(0x40000, 0, 4, &position, &a, &b, buffer); }, false},
        {"jedec_reset", [] { jedec_reset(); }, false},
        {"jedec_sector_erase", [] { jedec_sector_erase(0x40000, 0x1000); }, false},
        {"jedec_sector_erase_256k", [] { jedec_sector_erase_256k(0x1000); }, false},
        {"jedec_chip_erase", [] { jedec_chip_erase(); }, false},
        {"jedec_program_byte", [] { jedec_program_byte(0x40000, 5, 0x12); }, false},
        {"jedec_program_byte_256k", [] { jedec_program_byte_256k(5, 0x12); }, false},
        {"page_program_sdp", [&] { page_program_sdp(0x40000, 0x100, 8, buffer); }, false},
        {"fwh_read_status", [] { fwh_read_status(); }, true},
        {"fwh_program_byte", [] { fwh_program_byte(0x80000, 5, 0x12); }, false},
        {"fwh_erase_block", [] { fwh_erase_block(0x80000, 0x10000); }, true},
        {"fwh_unlock_block", [] { fwh_unlock_block(0x80000, 0x10000); }, true},
        {"lpc_unlock_32k", [] { lpc_unlock_32k(8); }, true},
        {"lpc_unlock_64k", [] { lpc_unlock_64k(8); }, true},
        {"sst28_reset", [] { sst28_reset(); }, false},
        {"sst28_erase_sector", [] { sst28_erase_sector(0x80000, 0x100); }, true},
        {"sst28_program_byte", [] { sst28_program_byte(0x80000, 5, 0x12); }, false},
        {"sst28_unprotect", [] { sst28_unprotect(); }, false},
        {"sst28_protect", [] { sst28_protect(); }, false},
        {"probe_id_direct", [] { probe_id_direct(); }, true},
        {"probe_id_six_cycle", [] { probe_id_six_cycle(); }, true},
        {"probe_id_jedec", [] { probe_id_jedec(); }, true},
        {"probe_id_jedec_top128k", [] { probe_id_jedec_top128k(); }, true},
        {"probe_id_extended", [] { probe_id_extended(); }, true},
    };
    for (const PrimitiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting per case keeps each primitive's records apart and restores the default
        // handlers: a bus that floats FFh and a port 61h bit that flips on each read.
        fake::reset();
        c.run();
        const auto& records = fake::machine().records;
        bool any_bus = false;
        for (const fake::Record& r : records) {
            // Only bus cycles are held to the window; port reads made for delays are not.
            if (r.event == Event::bus_read || r.event == Event::bus_write) {
                any_bus = true;
                EXPECT_TRUE(r.flat) << std::hex << r.address;
                // Each record carries the interrupt flag as it stood when the cycle happened, so a
                // primitive that turned interrupts off only after its first cycle fails here.
                if (c.turns_interrupts_off) {
                    EXPECT_FALSE(r.interrupts_on) << std::hex << r.address;
                }
            }
            // Checked on every record, so no primitive may turn interrupts back on by itself.
            EXPECT_NE(r.event, Event::interrupts_on) << "only hook_close turns interrupts on";
        }
        // Without this check, a primitive that never touched the bus would pass every check above.
        EXPECT_TRUE(any_bus);
        // Only cpu_restore_segment clears this flag, so the check fails if a primitive returned
        // with the flat segment still loaded.
        EXPECT_FALSE(fake::machine().flat) << "window left open";
    }
}

// The cycles as a chip sees them: "W address value", "R address", and one
// "delay" for each refresh_delay. The bus floats FFh, so every toggle and
// status poll ends at its first attempt.
std::string cycle_trace() {
    std::string trace;
    // Set by a port 61h read and cleared by the next bus cycle, so a run of refresh reads becomes
    // one "delay" however many periods it counted; other events leave the flag unchanged.
    bool in_delay = false;
    // The longest item, "W FFFFFFFF FF; ", is 15 characters plus the terminator.
    char item[32];
    for (const fake::Record& r : fake::machine().records) {
        if (r.event == Event::port_in && r.address == 0x61) {
            if (!in_delay) trace += "delay; ";
            in_delay = true;
            continue;
        }
        if (r.event == Event::bus_write) {
            std::snprintf(item, sizeof item, "W %08X %02X; ", r.address, r.value);
        } else if (r.event == Event::bus_read) {
            std::snprintf(item, sizeof item, "R %08X; ", r.address);
        } else {
            continue;
        }
        in_delay = false;
        trace += item;
    }
    return trace;
}

// A chip decodes only its low address lines, so a wrong base would still
// work on most parts; the exact cycles are what a real board needs.
TEST_F(BusPrimitives, CommandPrimitivesSendTheirCyclesInOrder) {
    // A 256 KB chip sits at 2^32 - 40000h = FFFC0000h, and its unlock cycles go to 5555h and 2AAAh
    // above that base; top_unlock uses the top 128 KB at FFFE0000h.
    const std::string low_unlock = "W FFFC5555 AA; W FFFC2AAA 55; ";
    const std::string top_unlock = "W FFFE5555 AA; W FFFE2AAA 55; ";
    // 2^32 - 80000h = FFF80000h; passing 0x80000 as the chip size moves the command cycles of the
    // chip-relative primitives to this base.
    const std::string chip_unlock = "W FFF85555 AA; W FFF82AAA 55; ";  // 512 KB chip base
    // Each case pairs a call with its whole cycle string, so an extra, missing or reordered cycle
    // fails the comparison.
    const struct {
        const char* name;
        std::function<void()> run;
        std::string cycles;
    } cases[] = {
        {"jedec_reset", [] { jedec_reset(); }, low_unlock + "W FFFC5555 F0; R FFFC0000; "},
        {"jedec_sector_erase", [] { jedec_sector_erase(0x80000, 0x12000); },
         chip_unlock + "W FFF85555 80; " + chip_unlock + "W FFF92000 30; "},
        {"jedec_sector_erase_256k", [] { jedec_sector_erase_256k(0x12000); },
         "W FFFC0555 F0; " + low_unlock + "W FFFC5555 80; " + low_unlock + "W FFFD2000 30; "},
        {"jedec_chip_erase", [] { jedec_chip_erase(); },
         low_unlock + "W FFFC5555 80; " + low_unlock + "W FFFC5555 10; "},
        {"jedec_program_byte", [] { jedec_program_byte(0x80000, 0x12345, 0x5A); },
         chip_unlock + "W FFF85555 A0; W FFF92345 5A; R FFF92345; R FFF92345; "},
        {"jedec_program_byte_256k", [] { jedec_program_byte_256k(0x12345, 0x5A); },
         low_unlock + "W FFFC5555 A0; W FFFD2345 5A; R FFFD2345; R FFFD2345; "},
        {"fwh_read_status", [] { fwh_read_status(); }, "W FFFC0000 70; R FFFC0000; W FFFC0000 FF; "},
        {"fwh_erase_block", [] { fwh_erase_block(0x80000, 0x30000); },
         "W FFFC0000 FF; W FFFC0000 50; W FFFB0000 20; W FFFB0000 D0; "},
        {"sst28_reset", [] { sst28_reset(); }, "W FFFC5555 FF; "},
        {"sst28_erase_sector", [] { sst28_erase_sector(0x80000, 0x100); },
         "W FFF80100 FF; W FFF80100 20; W FFF80100 D0; "},
        {"sst28_program_byte", [] { sst28_program_byte(0x80000, 0x12345, 0x5A); },
         "W FFF92345 10; W FFF92345 5A; R FFF92345; R FFF92345; "},
        {"probe_id_direct", [] { probe_id_direct(); },
         "W FFFC0000 FF; W FFFC0000 90; delay; R FFFC0000; R FFFC0001; W FFFC0000 FF; "},
        {"probe_id_six_cycle", [] { probe_id_six_cycle(); },
         low_unlock + "W FFFC5555 80; " + low_unlock + "W FFFC5555 60; delay; R FFFC0000; R FFFC0001; " + low_unlock +
             "W FFFC5555 F0; "},
        {"probe_id_jedec", [] { probe_id_jedec(); },
         low_unlock + "W FFFC5555 F0; R FFFC0000; delay; " + low_unlock + "W FFFC5555 90; delay; R FFFC0000; " +
             low_unlock + "W FFFC5555 F0; " + low_unlock + "W FFFC5555 90; delay; R FFFC0001; " + low_unlock +
             "W FFFC5555 F0; R FFFC0000; "},
        {"probe_id_jedec_top128k", [] { probe_id_jedec_top128k(); },
         "W FFFE0000 F0; " + top_unlock + "W FFFE5555 90; delay; R FFFE0000; W FFFE0000 F0; " + top_unlock +
             "W FFFE5555 90; delay; R FFFE0001; W FFFEAA55 F0; "},
        {"probe_id_extended", [] { probe_id_extended(); },
         top_unlock + "W FFFE5555 F0; R FFFE0000; " + top_unlock + "W FFFE5555 90; delay; R FFFE0100; " + top_unlock +
             "W FFFE5555 F0; " + top_unlock + "W FFFE5555 90; delay; R FFFE0101; " + top_unlock + "W FFFE5555 F0; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        c.run();
        // Example: jedec_program_byte(0x80000, 0x12345, 0x5A) writes 5Ah at FFF80000h + 12345h =
        // FFF92345h and then reads there twice; that pair agrees at once because the bus floats
        // FFh.
        EXPECT_EQ(cycle_trace(), c.cycles);
    }
}

// A 256 KB chip read whole: offset 0 answers at FFFC0000h and offset 3FFFFh answers at FFFFFFFFh,
// with one bus read per byte.
TEST_F(BusPrimitives, ChipOffsetsAnswerAtTheTopOfTheAddressSpace) {
    fake::machine().bus_reader = pattern;
    std::vector<uint8_t> copy(0x40000);
    flash_read(copy.data(), 0x40000, 0, 0x40000);
    const auto reads = fake::of(Event::bus_read);
    ASSERT_EQ(reads.size(), 0x40000u);
    EXPECT_EQ(reads.front().address, 0xFFFC0000u);
    EXPECT_EQ(reads.back().address, 0xFFFFFFFFu);
    // The last copied byte matches the top address, so the buffer fills in address order from the
    // chip base.
    EXPECT_EQ(copy[0x3FFFF], pattern(0xFFFFFFFF));

    fake::reset();
    // With a chip size of 80000h, the same offset 0 maps to FFF80000h, because the base is 2^32
    // minus the chip size.
    flash_read(copy.data(), 0x80000, 0, 1);
    EXPECT_EQ(fake::of(Event::bus_read).front().address, 0xFFF80000u);
}

TEST_F(BusPrimitives, FlashReadCopiesExactlyCountBytes) {
    fake::machine().bus_reader = pattern;
    for (const uint32_t count : {0x20000u, 0x18000u}) {
        SCOPED_TRACE(count);
        // The buffer is one byte longer than the largest count and filled with EEh, so a read past
        // count would change the sentinel at copy[count].
        std::vector<uint8_t> copy(0x20000 + 1, 0xEE);
        flash_read(copy.data(), 0x40000, 0x10000, count);
        for (uint32_t i = 0; i < count; ++i) {
            // Offset 10000h on a 256 KB chip starts at FFFC0000h + 10000h = FFFD0000h.
            ASSERT_EQ(copy[i], pattern(0xFFFD0000 + i)) << i;
        }
        EXPECT_EQ(copy[count], 0xEE);
    }
}

TEST_F(BusPrimitives, SampledReadTakes32BytesEvery4KBelowTheSpan) {
    fake::machine().bus_reader = pattern;
    std::vector<uint8_t> samples(100, 0xEE);
    // A zero span reads nothing and leaves the buffer untouched.
    flash_read_sampled(samples.data(), 0x40000, 0, 0);
    EXPECT_TRUE(fake::of(Event::bus_read).empty());
    EXPECT_EQ(samples[0], 0xEE);

    // Span 4097 from offset 2000h: samples start at relative offsets 0 and 4096, both below the
    // span, so they sit at 2000h and 3000h, with 32 bytes each and 64 reads in all.
    flash_read_sampled(samples.data(), 0x40000, 0x2000, 4097);
    EXPECT_EQ(fake::of(Event::bus_read).size(), 64u);
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(samples[i], pattern(0xFFFC2000 + i));
        EXPECT_EQ(samples[32 + i], pattern(0xFFFC3000 + i));
    }
    // samples[64] still holds EEh, so no third sample was taken.
    EXPECT_EQ(samples[64], 0xEE);
}

TEST_F(BusPrimitives, CompareReportsTheFirstDifferenceOnly) {
    fake::machine().bus_reader = pattern;
    std::vector<uint8_t> expected(16);
    for (uint32_t i = 0; i < 16; ++i) expected[i] = pattern(0xFFFC0100 + i);
    // FFFFh marks an untouched position; a full match returns 0 and must not write it.
    uint16_t position = 0xFFFF;
    uint8_t flash_byte = 0, buffer_byte = 0;
    EXPECT_EQ(flash_compare(0x40000, 0x100, 16, &position, &flash_byte, &buffer_byte, expected.data()), 0);
    EXPECT_EQ(position, 0xFFFF);

    expected[15] ^= 0x5A;
    // Flipping byte 15 gives result 1, position 15, the chip's byte and the expected byte.
    EXPECT_EQ(flash_compare(0x40000, 0x100, 16, &position, &flash_byte, &buffer_byte, expected.data()), 1);
    EXPECT_EQ(position, 15);
    EXPECT_EQ(flash_byte, pattern(0xFFFC010F));
    EXPECT_EQ(buffer_byte, expected[15]);

    expected[3] ^= 0x01;
    // With bytes 3 and 15 both wrong, position 3 shows that the first difference is reported, not
    // the last.
    EXPECT_EQ(flash_compare(0x40000, 0x100, 16, &position, &flash_byte, &buffer_byte, expected.data()), 1);
    EXPECT_EQ(position, 3);
}

TEST_F(BusPrimitives, LockRegisterWritesWalkDownFromTheirFirstRegister) {
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::pair<uint32_t, uint8_t>> writes;
    };
    std::vector<std::pair<uint32_t, uint8_t>> lpc32, lpc64;
    // Each 32 KB register lies 8000h below the previous one, starting at FFBF8002h; each 64 KB
    // register lies 10000h below the previous one, starting at FFBF0002h.
    for (uint32_t i = 0; i < 8; ++i) {
        lpc32.emplace_back(0xFFBF8002 - i * 0x8000, 0x00);
        lpc64.emplace_back(0xFFBF0002 - i * 0x10000, 0x00);
    }
    const std::vector<Case> cases = {
        {"lpc 32k x8", [] { lpc_unlock_32k(8); }, lpc32},
        {"lpc 64k x8", [] { lpc_unlock_64k(8); }, lpc64},
        {"lpc 32k x0", [] { lpc_unlock_32k(0); }, {}},
        {"lpc 64k x0", [] { lpc_unlock_64k(0); }, {}},
        {"fwh 512K top block", [] { fwh_unlock_block(0x80000, 0x70000); }, {{0xFFBF0002, 0x00}}},
        {"fwh 512K block 0", [] { fwh_unlock_block(0x80000, 0); }, {{0xFFB80002, 0x00}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        c.run();
        EXPECT_EQ(fake::bus_writes(), c.writes);
    }
    // This checks the expected list itself: the eighth 32 KB register is FFBF8002h - 38000h =
    // FFBC0002h.
    EXPECT_EQ(lpc32.back().first, 0xFFBF8002u - 7 * 0x8000);
}

TEST_F(BusPrimitives, ToggleWaitEndsAtTheFirstPairWhoseBit6Agrees) {
    // Bit 6 toggles for three pairs, then agrees while the other bits differ.
    const std::vector<uint8_t> answers = {0x40, 0x00, 0x40, 0x00, 0x00, 0x40, 0x4F, 0x71, 0x00, 0x40};
    auto next = std::make_shared<size_t>(0);
    // Reads are answered in order; answers.at throws if the wait reads past the ten prepared
    // bytes.
    fake::machine().bus_reader = [answers, next](uint32_t) { return answers.at((*next)++); };
    wait_toggle_stable(0xFFFC1234);
    // The pairs (40h,00h), (40h,00h) and (00h,40h) differ in bit 6; the fourth pair, (4Fh,71h),
    // has bit 6 set in both, so the wait stops after eight reads.
    EXPECT_EQ(*next, 8u);
    for (const fake::Record& r : fake::of(Event::bus_read)) EXPECT_EQ(r.address, 0xFFFC1234u);
}

TEST_F(BusPrimitives, PageProgramPollsAtThePagesFirstByte) {
    auto busy = std::make_shared<int>(6);
    // The old count decides whether the chip is busy and the new count picks the answer: the reads
    // give 40h, 00h, 40h, 00h, 40h, 00h, then 00h from then on.
    fake::machine().bus_reader = [busy](uint32_t) -> uint8_t { return (*busy)-- > 0 && *busy % 2 ? 0x40 : 0x00; };
    const uint8_t page[4] = {1, 2, 3, 4};
    // Offset 3FF00h on a 256 KB chip is FFFC0000h + 3FF00h = FFFFFF00h; the four data bytes follow
    // the unlock and A0h command at consecutive addresses.
    page_program_sdp(0x40000, 0x3FF00, 4, page);
    const std::vector<std::pair<uint32_t, uint8_t>> writes = {
        {0xFFFC5555, 0xAA}, {0xFFFC2AAA, 0x55}, {0xFFFC5555, 0xA0}, {0xFFFFFF00, 1},
        {0xFFFFFF01, 2},    {0xFFFFFF02, 3},    {0xFFFFFF03, 4},
    };
    EXPECT_EQ(fake::bus_writes(), writes);
    const auto reads = fake::of(Event::bus_read);
    ASSERT_FALSE(reads.empty());
    // Every poll goes to the page's first byte, not to the last byte written.
    for (const fake::Record& r : reads) EXPECT_EQ(r.address, 0xFFFFFF00u);
}

TEST_F(BusPrimitives, FirmwareHubProgramWaitsForTheReadyBit) {
    auto polls = std::make_shared<int>(0);
    // The first two status reads return 00h and the third returns 80h, so the program step is
    // followed by exactly three status polls.
    fake::machine().bus_reader = [polls](uint32_t) -> uint8_t { return ++*polls < 3 ? 0x00 : 0x80; };
    fwh_program_byte(0x80000, 0x12345, 0x5A);
    const std::vector<std::pair<uint32_t, uint8_t>> writes = {
        {0xFFF92345, 0x40}, {0xFFF92345, 0x5A},  // program
        {0xFFFC0000, 0x70}, {0xFFFC0000, 0xFF},  // busy
        {0xFFFC0000, 0x70}, {0xFFFC0000, 0xFF},  // busy
        {0xFFFC0000, 0x70}, {0xFFFC0000, 0xFF},  // ready
    };
    EXPECT_EQ(fake::bus_writes(), writes);
}

TEST_F(BusPrimitives, RefreshDelayCounts350RefreshPeriods) {
    refresh_delay();
    // Every port 61h read is recorded as port_in, and at two reads per period, 700 reads give the
    // 350 periods.
    const auto reads = fake::of(Event::port_in);
    // The fake toggles the bit on every read, so each period is two reads.
    EXPECT_EQ(reads.size(), 700u);
    for (const fake::Record& r : reads) EXPECT_EQ(r.address, 0x61u);
    // The delay runs off the port alone and reads no flash address.
    EXPECT_TRUE(fake::of(Event::bus_read).empty());
}

TEST_F(BusPrimitives, Sst28ProtectionSequencesDifferOnlyInTheirLastRead) {
    sst28_unprotect();
    sst28_protect();
    std::vector<uint32_t> addresses;
    for (const fake::Record& r : fake::of(Event::bus_read)) addresses.push_back(r.address);
    // The two sequences read the same seven addresses in the same order except the last; no write
    // appears, so reads alone drive the chip here.
    const std::vector<uint32_t> expected = {
        0xFFF81823, 0xFFF81820, 0xFFF81822, 0xFFF80418, 0xFFF8041B, 0xFFF80419, 0xFFF8041A,
        0xFFF81823, 0xFFF81820, 0xFFF81822, 0xFFF80418, 0xFFF8041B, 0xFFF80419, 0xFFF8040A,
    };
    EXPECT_EQ(addresses, expected);
    EXPECT_TRUE(fake::bus_writes().empty());
}

}  // namespace
