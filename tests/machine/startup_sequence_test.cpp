// The start-up sequence end to end on a recording machine: each failure's
// message and exit code, and what a passing run leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "fake_platform.h"
#include "machine/flash_bus.h"
#include "machine/startup.h"

using fake::Event;

namespace {

// A machine whose BIOS carries an in-place hook and ACPI tables naming B2h.
void working_machine() {
    // The reset gives a blank recording machine. hook_in_place is a global that survives between
    // runs, so it is cleared here so the passing test can see it become 1.
    fake::Machine& m = fake::reset();
    hook_in_place = 0;
    // The hook signature at F8000h is followed by the version word 0201h at +10h (low byte 01h,
    // high byte 02h), which startup_test shows selects an in-place hook. Its routine fields stay
    // zero.
    const char* record = "VORN_FLASH";
    std::memcpy(&m.real_memory[0xF8000], record, 10);
    m.real_memory[0xF8010] = 0x01;
    m.real_memory[0xF8011] = 0x02;
    // The RSDP sits at FA000h, on a 16-byte boundary. Only byte 13h of its RSDT field is set, so
    // the address reads as 07000000h.
    std::memcpy(&m.real_memory[0xFA000], "RSD PTR ", 8);
    m.real_memory[0xFA010 + 3] = 0x07;  // RSDT at 07000000h
    m.bus_reader = [](uint32_t phys) -> uint8_t {
        // The RSDT's length field is 40, which leaves room for one entry after the 36-byte header.
        // Bytes 36 to 39 (00 10 00 07) make that entry 07001000h.
        static const uint8_t rsdt[40] = {'R', 'S', 'D', 'T', 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0,
                                         0,   0,   0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x07};
        if (phys >= 0x07000000 && phys < 0x07000028) return rsdt[phys - 0x07000000];
        // The FACP at 07001000h holds the word B2h at offset 30h, which the passing test expects
        // in smi_command_port.
        if (phys >= 0x07001000 && phys < 0x07001004) return static_cast<uint8_t>("FACP"[phys - 0x07001000]);
        if (phys == 0x07001030) return 0xB2;
        if (phys == 0x07001031) return 0x00;
        return 0xFF;
    };
}

// The fake end_process throws ProcessEnded, which returns the exit code here. -1 means the checks
// returned normally.
int run_checks() {
    try {
        run_startup_checks();
    } catch (const fake::ProcessEnded& ended) {
        return ended.code;
    }
    return -1;
}

// Each case spoils one thing in a working machine. The test expects the full stdout message, the
// exit code, and no int10 call, since the video mode is set only after every check passes.
TEST(StartupSequence, EachFailureEndsWithItsMessageAndCode) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* message;
        int code;
    };
    const std::vector<Case> cases = {
        {"A20 stuck",
         [] { fake::machine().port_reader = [](uint16_t port) { return port == 0x64 ? uint8_t{0x02} : uint8_t{0}; }; },
         "\n ERROR! A20GATE is off.", 12},
        {"virtual-8086 mode", [] { fake::machine().cr0 = 0x00000011; },
         "\n ERROR! This Program can't run under protected Mode.", 13},
        {"no hook record", [] { fake::machine().real_memory[0xF8009] = 0; }, "\n ERROR! Can't Find System BIOS' Hook.",
         71},
        {"no RSDP", [] { fake::machine().real_memory[0xFA000] = 0; }, "\n ERROR! Can't Find SMI PORT", 71},
        {"lockout service missing", [] { fake::machine().int15 = [](FirmwareRegs& regs) { regs.carry = true; }; },
         "\n ERROR! BIOS doesn't support remote lockout functions.", 75},
        {"lockout service answers FFFFh",
         [] {
             // Even with carry clear, CX = FFFFh is taken as the service being absent.
             fake::machine().int15 = [](FirmwareRegs& regs) {
                 regs.carry = false;
                 regs.eax &= 0xFF;
                 regs.ecx = 0xFFFF;
             };
         },
         "\n ERROR! BIOS doesn't support remote lockout functions.", 75},
        {"lockout service with AH set",
         [] {
             // A nonzero AH (86h) is refused even with carry clear and CX = 0.
             fake::machine().int15 = [](FirmwareRegs& regs) {
                 regs.carry = false;
                 regs.eax = 0x8600;
                 regs.ecx = 0;
             };
         },
         "\n ERROR! BIOS doesn't support remote lockout functions.", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        working_machine();
        c.spoil();
        EXPECT_EQ(run_checks(), c.code);
        EXPECT_EQ(fake::machine().stdout_text, c.message);
        EXPECT_TRUE(fake::of(Event::int10).empty()) << "the video mode is set only after every check";
    }
}

// The int10 calls are expected in order: AX = 0003h, then function 0Fh. For mono, the 0Fh answer
// sets AL to 07h, and the console must then use B000h instead of B800h.
TEST(StartupSequence, PassingChecksSetTextModeAndChooseTheVideoBuffer) {
    for (const bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "mono" : "colour");
        working_machine();
        if (mono) {
            fake::machine().int10 = [](FirmwareRegs& regs) {
                if ((regs.eax >> 8) == 0x0F) regs.eax = 0x5007;
            };
        }
        EXPECT_EQ(run_checks(), -1);
        EXPECT_EQ(fake::machine().stdout_text, "");
        EXPECT_EQ(smi_command_port, 0xB2);
        EXPECT_EQ(hook_in_place, 1);
        const auto calls = fake::of(Event::int10);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].value, 0x0003u);
        EXPECT_EQ(calls[1].value >> 8, 0x0Fu);
        // Writing one character shows which video segment the console chose.
        con_put_char(ATTR_NORMAL, 'x');
        EXPECT_EQ(fake::machine().video_segment_used, mono ? 0xB000 : 0xB800);
        // The lockout was only queried.
        const auto services = fake::of(Event::int15);
        // The single int15 call with AX = 2501h shows the checks only read the lockout and never
        // set it.
        ASSERT_EQ(services.size(), 1u);
        EXPECT_EQ(services[0].value, 0x2501u);
    }
}

// The expected controller traffic is D1h to port 64h, then DFh to port 60h. Writes to E1h are
// delay echoes and are filtered out, and the last two records must both be such echoes.
TEST(A20Gate, WritesTheOutputPortWithA20On) {
    fake::reset();
    EXPECT_EQ(enable_a20(), 0);
    std::vector<std::pair<uint32_t, uint32_t>> commands;
    for (const fake::Record& r : fake::of(Event::port_out)) {
        if (r.address != 0xE1) commands.emplace_back(r.address, r.value);
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0x64, 0xD1}, {0x60, 0xDF}};
    EXPECT_EQ(commands, expected);
    const auto& last = fake::machine().records;
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(last[last.size() - 1].address, 0xE1u);
    EXPECT_EQ(last[last.size() - 2].address, 0xE1u);
}

// The first wait sees an empty status and passes. Every later read shows bit 1 set, so the next
// wait gives up with FFFFh after 65536 more reads. Each status read must be followed at once by an
// E1h write of the value read. Because the command byte never completes, nothing is written to
// port 60h.
TEST(A20Gate, GivesUpAfter65536StatusReadsEachEchoedToTheDelayPort) {
    fake::reset();
    // Empties only for the first wait, then stays full.
    auto reads = std::make_shared<int>(0);
    fake::machine().port_reader = [reads](uint16_t port) -> uint8_t {
        if (port != 0x64) return 0;
        return ++*reads == 1 ? 0x00 : 0x02;
    };
    EXPECT_EQ(enable_a20(), 0xFFFF);
    EXPECT_EQ(*reads, 1 + 65536);
    const auto& records = fake::machine().records;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].event == Event::port_in) {
            ASSERT_LT(i + 1, records.size());
            EXPECT_EQ(records[i + 1].event, Event::port_out);
            EXPECT_EQ(records[i + 1].address, 0xE1u);
            EXPECT_EQ(records[i + 1].value, records[i].value);
        }
    }
    EXPECT_TRUE(std::none_of(records.begin(), records.end(),
                             [](const fake::Record& r) { return r.event == Event::port_out && r.address == 0x60; }));
}

// A controller that takes the command but hangs on the DFh byte: the last
// wait must give up too, or A20 would be taken as on.
TEST(A20Gate, GivesUpWhenTheControllerStaysBusyAfterTheA20Byte) {
    working_machine();
    auto busy = std::make_shared<bool>(false);
    auto reads_after = std::make_shared<uint32_t>(0);
    // The controller turns busy only once DFh reaches port 60h, so the waits before it pass.
    fake::machine().port_writer = [busy](uint16_t port, uint32_t value) {
        if (port == 0x60 && value == 0xDF) *busy = true;
    };
    fake::machine().port_reader = [busy, reads_after](uint16_t port) -> uint8_t {
        if (port != 0x64) return 0;
        if (!*busy) return 0x00;
        ++*reads_after;
        return 0x02;
    };
    EXPECT_EQ(enable_a20(), 0xFFFF);
    // The wait after the DFh byte must also give up after 65536 reads.
    EXPECT_EQ(*reads_after, 65536u);
    *busy = false;
    *reads_after = 0;
    // The same stuck controller, run through the full checks, must end with code 12 before any
    // video mode is set.
    EXPECT_EQ(run_checks(), 12);
    EXPECT_EQ(*reads_after, 65536u);
    EXPECT_EQ(fake::machine().stdout_text, "\n ERROR! A20GATE is off.");
    EXPECT_TRUE(fake::of(Event::int10).empty());
}

// Each call is expected to issue int15 with AX = 2502h and the value in CX, in call order.
TEST(RemoteLockout, SetPassesTheValueInCx) {
    fake::reset();
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    fake::machine().int15 = [&calls](FirmwareRegs& regs) { calls.emplace_back(regs.eax, regs.ecx); };
    remote_lockout_set(0x17);
    remote_lockout_set(0);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0x2502, 0x17}, {0x2502, 0}};
    EXPECT_EQ(calls, expected);
}

}  // namespace
