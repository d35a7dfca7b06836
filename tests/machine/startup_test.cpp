// The start-up checks and the firmware services they find, on a machine
// that records cycles.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "machine/flash_bus.h"
#include "machine/startup.h"

using fake::Event;

namespace {

// The linear base of segment F000h; offsets within the segment are added to it.
constexpr uint32_t F000 = 0xF0000;

void put_bytes(uint32_t linear, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), fake::machine().real_memory.begin() + linear);
}

// Stores the word little-endian.
void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A hook record: close routine at 2000:0100, open routine at 2000:0500.
std::vector<uint8_t> hook_record(uint16_t version, uint16_t close_length, uint16_t open_length) {
    // Layout (30 bytes): the 10-byte signature, the version at 16, the close routine's offset,
    // segment and length at 18, 20 and 22, and the open routine's at 24, 26 and 28.
    std::vector<uint8_t> record(30, 0);
    std::memcpy(record.data(), "VORN_FLASH", 10);
    put16(record, 16, version);
    put16(record, 18, 0x0100);
    put16(record, 20, 0x2000);
    put16(record, 22, close_length);
    put16(record, 24, 0x0500);
    put16(record, 26, 0x2000);
    put16(record, 28, open_length);
    return record;
}

// The hook buffers are pre-filled with CBh, a far return, so bytes that were not copied stay
// recognisable. Smi_command_port is cleared so each test sets its own.
class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        hook_in_place = 0;
        hook_open_copy.fill(0xCB);
        hook_close_copy.fill(0xCB);
        smi_command_port = 0;
        // Routine bytes: close routine counts up from 0, open routine from 80h.
        for (uint32_t i = 0; i < 0x400; ++i) {
            // The close routine at linear 20100h (2000:0100) counts i mod 256. The open routine at
            // 20500h counts from 80h, so the test can tell which source landed in which buffer.
            fake::machine().real_memory[0x20100 + i] = static_cast<uint8_t>(i);
            fake::machine().real_memory[0x20500 + i] = static_cast<uint8_t>(0x80 + i);
        }
    }
};

using HookSearch = StartupFixture;

// Version 0201h keeps the routines in place, leaving both buffers untouched. The test expects open
// to leave interrupts off and close to turn them back on. The far calls go to 2000:0500 and then
// 2000:0100, recorded as segment:offset (20000500h), both with interrupts off.
TEST_F(HookSearch, InPlaceRecordCopiesNothingAndCallsTheRecordedRoutines) {
    put_bytes(F000 + 0x4000, hook_record(0x0201, 25, 25));
    ASSERT_EQ(find_bios_hook(), 0);
    EXPECT_EQ(hook_in_place, 1);
    EXPECT_EQ(hook_open_copy[0], 0xCB);
    EXPECT_EQ(hook_close_copy[0], 0xCB);

    hook_open();
    EXPECT_FALSE(fake::machine().interrupts_on);
    hook_close();
    EXPECT_TRUE(fake::machine().interrupts_on);
    const auto calls = fake::of(Event::far_call);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].address, 0x20000500u);
    EXPECT_FALSE(calls[0].interrupts_on);
    EXPECT_EQ(calls[1].address, 0x20000100u);
    EXPECT_FALSE(calls[1].interrupts_on);
}

// Version 0101h copies the routines. A 1024-byte close routine fills its buffer exactly; the
// 25-byte open routine is followed by CBh up to byte 1023. Each hook then runs its whole buffer
// through call_code, with no far calls.
TEST_F(HookSearch, CopyRecordCopiesEachRoutineAndPadsWithFarReturns) {
    put_bytes(F000 + 0x4000, hook_record(0x0101, 1024, 25));
    ASSERT_EQ(find_bios_hook(), 0);
    EXPECT_EQ(hook_in_place, 0);
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(hook_close_copy[i], static_cast<uint8_t>(i)) << i;
    for (uint32_t i = 0; i < 25; ++i) ASSERT_EQ(hook_open_copy[i], static_cast<uint8_t>(0x80 + i)) << i;
    EXPECT_EQ(hook_open_copy[25], 0xCB);
    EXPECT_EQ(hook_open_copy[1023], 0xCB);

    hook_open();
    EXPECT_EQ(fake::machine().code_called, std::vector<uint8_t>(hook_open_copy.begin(), hook_open_copy.end()));
    hook_close();
    EXPECT_EQ(fake::machine().code_called, std::vector<uint8_t>(hook_close_copy.begin(), hook_close_copy.end()));
    EXPECT_TRUE(fake::of(Event::far_call).empty());
}

// Refused cases include a length over 1024, an odd offset, and a signature wrong in its last byte.
// A version-0100h record also stops the search even though a good record follows it, because the
// first full signature decides.
TEST_F(HookSearch, RefusedRecords) {
    struct Case {
        const char* name;
        std::function<void()> place;
    };
    const std::vector<Case> cases = {
        {"nothing in the segment", [] {}},
        {"close routine of 1025 bytes", [] { put_bytes(F000 + 0x100, hook_record(0x0101, 1025, 25)); }},
        {"open routine of 1025 bytes", [] { put_bytes(F000 + 0x100, hook_record(0x0101, 25, 1025)); }},
        {"version 0100h before a good record",
         [] {
             put_bytes(F000 + 0x100, hook_record(0x0100, 25, 25));
             put_bytes(F000 + 0x200, hook_record(0x0201, 25, 25));
         }},
        {"signature at an odd offset", [] { put_bytes(F000 + 0x101, hook_record(0x0201, 25, 25)); }},
        {"signature broken in its last byte",
         [] {
             auto record = hook_record(0x0201, 25, 25);
             record[9] = 'h';
             put_bytes(F000 + 0x100, record);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is run again so each case starts from clean memory.
        SetUp();
        c.place();
        EXPECT_EQ(find_bios_hook(), 1);
    }
}

// The partial signature at 100h must not stop the search. At FFEEh the version word lands at
// FFFEh, and the fields after it wrap round to offset 0 of the segment.
TEST_F(HookSearch, SearchGoesOnBehindAFalseStartAndFindsTheLastEvenPlace) {
    put_bytes(F000 + 0x100, {'V', 'O', 'R', 'N', '_', 'X'});
    put_bytes(F000 + 0xFFEE, {'V', 'O', 'R', 'N', '_', 'F', 'L', 'A', 'S', 'H'});
    EXPECT_EQ(find_bios_hook(), 1) << "version read from the wrapped segment start is 0";
    // The fields behind FFEEh wrap to the start of the segment.
    auto record = hook_record(0x0201, 25, 25);
    // Record bytes 18 onward are placed at offset 0, because FFEEh + 18 wraps to 0000h in 16-bit
    // offsets. The open segment is then read from offset 8, giving 2000h.
    put_bytes(F000 + 0x0000, std::vector<uint8_t>(record.begin() + 18, record.end()));
    put_bytes(F000 + 0xFFFE, {0x01, 0x02});
    EXPECT_EQ(find_bios_hook(), 0);
    EXPECT_EQ(hook_in_place, 1);
    EXPECT_EQ(hook_open_segment, 0x2000);
}

// A close routine at FFFF:FFF0 starts at linear FFFF0h + FFF0h = 10FFE0h, past the first megabyte,
// so the copy is refused.
TEST_F(HookSearch, CopyThatWouldReadBeyondTheFirstMegabyteIsRefused) {
    auto record = hook_record(0x0101, 0x40, 25);
    put16(record, 18, 0xFFF0);
    put16(record, 20, 0xFFFF);
    put_bytes(F000 + 0x100, record);
    EXPECT_EQ(find_bios_hook(), 1);
}

// ACPI tables: an RSDP in F000h pointing at an RSDT in high memory whose
// entries lead to tables in high memory.
class SmiPortSearch : public StartupFixture {
public:
    // Bytes above the first megabyte, reached only through bus reads; any address not in the map
    // reads FFh.
    std::map<uint32_t, uint8_t> high;

    void SetUp() override {
        StartupFixture::SetUp();
        high.clear();
        // The lambda captures this and reads the current map, so tables placed after SetUp are
        // still seen.
        fake::machine().bus_reader = [this](uint32_t phys) {
            const auto it = high.find(phys);
            return it == high.end() ? uint8_t{0xFF} : it->second;
        };
    }

    void put_high(uint32_t phys, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) high[phys + static_cast<uint32_t>(i)] = static_cast<uint8_t>(text[i]);
    }
    void put_high32(uint32_t phys, uint32_t value) {
        for (uint32_t i = 0; i < 4; ++i) high[phys + i] = static_cast<uint8_t>(value >> (8 * i));
    }

    // Builds a 20-byte RSDP with the RSDT address at byte 16, little-endian.
    void place_rsdp(uint32_t offset, uint32_t rsdt) {
        std::vector<uint8_t> rsdp(20, 0);
        std::memcpy(rsdp.data(), "RSD PTR ", 8);
        for (uint32_t i = 0; i < 4; ++i) rsdp[16 + i] = static_cast<uint8_t>(rsdt >> (8 * i));
        put_bytes(F000 + offset, rsdp);
    }

    // RSDT at 07FF0000h with the given entry signatures; table k at 07FF1000h + k * 100h.
    void place_tables(const std::vector<std::string>& signatures, uint32_t length_override = 0) {
        put_high(0x07FF0000, "RSDT");
        put_high32(0x07FF0004, length_override != 0 ? length_override : 36 + 4 * signatures.size());
        for (size_t k = 0; k < signatures.size(); ++k) {
            const uint32_t table = 0x07FF1000 + static_cast<uint32_t>(k) * 0x100;
            put_high32(0x07FF0000 + 36 + 4 * static_cast<uint32_t>(k), table);
            put_high(table, signatures[k]);
            put_high32(table + 48, 0xB2 + static_cast<uint32_t>(k));
        }
    }
};

// The first FACP, the third entry, wins over the fourth, giving B4h. Every bus read must be flat
// and made with interrupts off.
TEST_F(SmiPortSearch, FacpAsThirdEntryGivesItsPort) {
    place_rsdp(0x7A30, 0x07FF0000);
    place_tables({"APIC", "SSDT", "FACP", "FACP"});
    ASSERT_EQ(find_smi_port(), 0);
    EXPECT_EQ(smi_command_port, 0xB4);
    // Interrupts stay off through the search; high memory only through the window.
    const auto& records = fake::machine().records;
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().event, Event::interrupts_off);
    EXPECT_EQ(records.back().event, Event::interrupts_on);
    for (const fake::Record& r : fake::of(Event::bus_read)) {
        EXPECT_TRUE(r.flat);
        EXPECT_FALSE(r.interrupts_on);
    }
}

// Each refusal must return 1 and still turn interrupts back on. A length of 36 leaves no entries,
// and 20 is shorter than the header.
TEST_F(SmiPortSearch, RefusedTables) {
    struct Case {
        const char* name;
        std::function<void(SmiPortSearch&)> place;
    };
    const std::vector<Case> cases = {
        {"no RSDP", [](SmiPortSearch& t) { t.place_tables({"FACP"}); }},
        {"RSDP off the 16-byte grid",
         [](SmiPortSearch& t) {
             t.place_rsdp(0x7A38, 0x07FF0000);
             t.place_tables({"FACP"});
         }},
        {"RSDT signature wrong",
         [](SmiPortSearch& t) {
             t.place_rsdp(0x7A30, 0x07FF0000);
             t.place_tables({"FACP"});
             t.put_high(0x07FF0000, "XSDT");
         }},
        {"no FACP entry",
         [](SmiPortSearch& t) {
             t.place_rsdp(0x7A30, 0x07FF0000);
             t.place_tables({"APIC", "SSDT"});
         }},
        {"RSDT of 36 bytes",
         [](SmiPortSearch& t) {
             t.place_rsdp(0x7A30, 0x07FF0000);
             t.place_tables({"FACP"}, 36);
         }},
        {"RSDT shorter than its header",
         [](SmiPortSearch& t) {
             t.place_rsdp(0x7A30, 0x07FF0000);
             t.place_tables({"FACP"}, 20);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.place(*this);
        EXPECT_EQ(find_smi_port(), 1);
        EXPECT_TRUE(fake::machine().interrupts_on);
    }
}

// An RSDP at FFE0h is still found. In the second part, the first RSDP points at 07000000h, where
// nothing is mapped, and the search fails without trying the good RSDP at 2000h.
TEST_F(SmiPortSearch, FirstRsdpDecidesAndTheLastGridPlaceIsSearched) {
    place_rsdp(0xFFE0, 0x07FF0000);
    place_tables({"FACP"});
    EXPECT_EQ(find_smi_port(), 0);
    EXPECT_EQ(smi_command_port, 0xB2);

    SetUp();
    place_rsdp(0x1000, 0x07000000);  // leads nowhere; the good one later is not tried
    place_rsdp(0x2000, 0x07FF0000);
    place_tables({"FACP"});
    EXPECT_EQ(find_smi_port(), 1);
}

using SmiTransfer = StartupFixture;

// The length word at offset 4 (9) rounds up to three double words, covering bytes 0 to 11. Each
// C4h write carries the next double word in EBX, with ESI at 40000h + 4i and ECX counting 3, 2, 1.
// The test expects C5h to be repeated after answers 00h and 01h and to stop on 80h.
TEST_F(SmiTransfer, NineByteBlockGoesAsThreeDoubleWordsThenTheEndCommand) {
    smi_command_port = 0xB2;
    auto end_answers = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0x00, 0x01, 0x80});
    fake::machine().smi = [end_answers](const fake::SmiWrite& w) -> uint8_t {
        if (w.value != 0xC5) return 0;
        const uint8_t al = end_answers->front();
        end_answers->erase(end_answers->begin());
        return al;
    };
    std::vector<uint8_t> block = {0x41, 0x44, 0x46, 0x44, 0x09, 0x00, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
    EXPECT_EQ(smi_block_transfer(block), 0);
    const auto& writes = fake::machine().smi_writes;
    ASSERT_EQ(writes.size(), 6u);
    const uint32_t ebx[3] = {0x44464441, 0x77660009, 0xBBAA9988};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(writes[i].port, 0xB2);
        EXPECT_EQ(writes[i].value, 0xC4);
        EXPECT_EQ(writes[i].regs.ebx, ebx[i]);
        EXPECT_EQ(writes[i].regs.esi, 0x00040000u + 4 * i);
        EXPECT_EQ(writes[i].regs.ecx, 3u - i);
    }
    for (uint32_t i = 3; i < 6; ++i) EXPECT_EQ(writes[i].value, 0xC5);
}

// Length 4 sends one double word. An 81h answer to the first C5h ends the transfer after two
// writes, and the call still returns 0.
TEST_F(SmiTransfer, FailureStatusEndsTheTransferQuietly) {
    smi_command_port = 0xB2;
    fake::machine().smi = [](const fake::SmiWrite& w) { return w.value == 0xC5 ? uint8_t{0x81} : uint8_t{0}; };
    std::vector<uint8_t> block = {0, 0, 0, 0, 0x04, 0x00, 0, 0};
    EXPECT_EQ(smi_block_transfer(block), 0);
    EXPECT_EQ(fake::machine().smi_writes.size(), 2u);
}

// Refused lengths are 0, FFFDh, 9 in an 8-byte block, and a 5-byte block that cuts off the length
// word. Each must return 1 before any SMI write.
TEST_F(SmiTransfer, LengthsOutsideTheBlockOrTheTransferAreRefused) {
    smi_command_port = 0xB2;
    const std::vector<std::vector<uint8_t>> blocks = {
        {0, 0, 0, 0, 0x00, 0x00, 0, 0},  // length 0
        {0, 0, 0, 0, 0xFD, 0xFF, 0, 0},  // above FFFCh
        {0, 0, 0, 0, 0x09, 0x00, 0, 0},  // longer than the block
        {0, 0, 0, 0, 0x09},              // no whole length field
    };
    for (const auto& block : blocks) {
        EXPECT_EQ(smi_block_transfer(block), 1);
    }
    EXPECT_TRUE(fake::machine().smi_writes.empty());
}

}  // namespace
