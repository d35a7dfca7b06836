// The routine interpreter on its own: a chipset behind its ports.
#include <gtest/gtest.h>

#include <vector>

#include "board/chipset.h"
#include "board/routine_interpreter.h"
#include "romkit/hook_code.h"

namespace {

// Stands in for the machine's ports: a 32-bit access to CF8h sets or reads the chipset's
// configuration address, byte ports CFCh to CFFh reach that byte lane of the data register, other
// reads give all ones and other writes are dropped, and every access of any width records its
// port.
class ChipsetIo : public board::RoutineIo {
public:
    board::Chipset chipset;
    bool interrupts = false;
    std::vector<uint16_t> ports_touched;

    uint8_t in8(uint16_t port) override {
        ports_touched.push_back(port);
        return port >= 0xCFC && port <= 0xCFF ? chipset.data_read(uint8_t(port - 0xCFC)) : 0xFF;
    }
    uint32_t in32(uint16_t port) override {
        ports_touched.push_back(port);
        return port == 0xCF8 ? chipset.address() : 0xFFFFFFFF;
    }
    void out8(uint16_t port, uint8_t value) override {
        ports_touched.push_back(port);
        if (port >= 0xCFC && port <= 0xCFF) chipset.data_write(uint8_t(port - 0xCFC), value);
    }
    void out32(uint16_t port, uint32_t value) override {
        ports_touched.push_back(port);
        if (port == 0xCF8) chipset.set_address(value);
    }
    bool interrupts_enabled() const override { return interrupts; }
    void set_interrupts(bool enabled) override { interrupts = enabled; }
};

// Runs the code from offset 0 with a fetch that returns no byte past the end, which the
// interpreter reports as running past its code; an empty result means the routine returned
// normally.
std::string run(const std::vector<uint8_t>& code, ChipsetIo& io) {
    return board::run_routine(
        [&code](uint16_t ip) -> std::optional<uint8_t> {
            if (ip >= code.size()) return std::nullopt;
            return code[ip];
        },
        0, io, "routine");
}

// The open routine as the board's images carry it.
const std::vector<uint8_t> OPEN_ROUTINE = {0x66, 0x50, 0x52, 0x66, 0xB8, 0x4C, 0x38, 0x00, 0x80, 0xBA, 0xF8, 0x0C, 0x66,
                                           0xEF, 0xBA, 0xFE, 0x0C, 0xEC, 0x0C, 0x04, 0xEE, 0x5A, 0x66, 0x58, 0xCB};

// Swaps bytes 18 and 19, OR AL, 04h, for AND AL, FBh, so the same read-modify-write of the chipset
// register clears the bit that the open routine sets.
std::vector<uint8_t> close_routine() {
    auto code = OPEN_ROUTINE;
    code[18] = 0x24;
    code[19] = 0xFB;
    return code;
}

TEST(RoutineInterpreter, OpenAndCloseRoutinesSetAndClearTheWriteEnableBit) {
    ChipsetIo io;
    ASSERT_EQ(run(OPEN_ROUTINE, io), "");
    EXPECT_TRUE(io.chipset.flash_write_enabled());
    ASSERT_EQ(run(close_routine(), io), "");
    EXPECT_FALSE(io.chipset.flash_write_enabled());
    // Only the write-enable bit moves; the register's other bits stay.
    io.chipset.set_address(0x8000384C);
    EXPECT_EQ(io.chipset.data_read(2), 0x03);
}

TEST(RoutineInterpreter, RomkitRoutinesAreTheOnesTheBoardRuns) {
    // romkit's open routine must equal OPEN_ROUTINE byte for byte, which ties these interpreter
    // tests to the code that images carry.
    const auto open = romkit::hook_routine(true);
    const auto close = romkit::hook_routine(false);
    EXPECT_EQ(std::vector<uint8_t>(open.begin(), open.end()), OPEN_ROUTINE);
    ChipsetIo io;
    ASSERT_EQ(run({open.begin(), open.end()}, io), "");
    EXPECT_TRUE(io.chipset.flash_write_enabled());
    ASSERT_EQ(run({close.begin(), close.end()}, io), "");
    EXPECT_FALSE(io.chipset.flash_write_enabled());
    // Padded routines run their NOPs first.
    const auto padded = romkit::hook_routine_padded(true, 200);
    ASSERT_EQ(run(padded, io), "");
    EXPECT_TRUE(io.chipset.flash_write_enabled());
}

TEST(RoutineInterpreter, RoutineForAnotherDeviceLeavesTheBitAlone) {
    auto code = OPEN_ROUTINE;
    // The routine still reaches its far return without a fault; only the chipset's write-enable
    // bit stays clear.
    code[6] = 0x40;  // device 8 instead of 7
    ChipsetIo io;
    ASSERT_EQ(run(code, io), "");
    EXPECT_FALSE(io.chipset.flash_write_enabled());
}

TEST(RoutineInterpreter, EverySubsetInstructionRuns) {
    // mov al/ah/dx/eax, in and out both ways, or/and, push/pop, flags, nop.
    const std::vector<uint8_t> code = {0xB0, 0x12, 0xB4, 0x34, 0xBA, 0x80, 0x00, 0x66, 0xB8, 0x01, 0x02, 0x03,
                                       0x04, 0xE4, 0x61, 0xE6, 0x80, 0x66, 0xE5, 0x70, 0x66, 0xE7, 0x80, 0xEC,
                                       0xEE, 0x66, 0xED, 0x66, 0xEF, 0x0C, 0x01, 0x24, 0xFE, 0x50, 0x53, 0x66,
                                       0x51, 0x66, 0x59, 0x5B, 0x58, 0x9C, 0xFA, 0xFB, 0x9D, 0x90, 0xCB};
    ChipsetIo io;
    EXPECT_EQ(run(code, io), "");
    // Only the in and out instructions touch ports: E4h 61h, E6h 80h and the 32-bit E5h 70h and
    // E7h 80h use their immediate ports, and the four DX forms use 80h, loaded earlier by BAh 80h
    // 00h.
    EXPECT_EQ(io.ports_touched, (std::vector<uint16_t>{0x61, 0x80, 0x70, 0x80, 0x80, 0x80, 0x80, 0x80}));
}

TEST(RoutineInterpreter, PopfRestoresTheInterruptFlag) {
    ChipsetIo io;
    io.interrupts = false;
    // PUSHF saves the interrupt flag, STI or CLI flips it and POPF brings the saved value back;
    // both starting states are checked.
    EXPECT_EQ(run({0x9C, 0xFB, 0x9D, 0xCB}, io), "");
    EXPECT_FALSE(io.interrupts);
    io.interrupts = true;
    EXPECT_EQ(run({0x9C, 0xFA, 0x9D, 0xCB}, io), "");
    EXPECT_TRUE(io.interrupts);
}

struct Faulty {
    const char* what;
    std::vector<uint8_t> code;
    const char* reason;
};

class RoutineFaults : public testing::TestWithParam<Faulty> {};

// A fault comes back as text rather than as an exception, and the test only needs its reason as a
// substring.
TEST_P(RoutineFaults, EndWithAReason) {
    ChipsetIo io;
    const std::string reason = run(GetParam().code, io);
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
}

// B8h alone is refused while 66h B8h runs, so only the 32-bit immediate move is in the subset; the
// stack cases show that pushes and pops must balance at the far return.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoutineFaults,
    testing::Values(
        Faulty{"mov ax, bx", {0x8B, 0xC3, 0xCB}, "instruction 8Bh is not one the board runs at offset 0000h"},
        Faulty{"mov ax, imm16", {0xB8, 0x00, 0x00, 0xCB}, "instruction B8h"},
        Faulty{"jmp short", {0x90, 0xEB, 0xFE}, "instruction EBh is not one the board runs at offset 0001h"},
        Faulty{"pushfd", {0x66, 0x9C, 0xCB}, "instruction 66h 9Ch"}, Faulty{"near ret", {0xC3}, "instruction C3h"},
        Faulty{"unbalanced push", {0x50, 0xCB}, "returns with 2 bytes still pushed"},
        Faulty{"pop without push", {0x58, 0xCB}, "pops more than it pushed"},
        Faulty{"no far return", {0x90, 0x90}, "runs past the end of its code"},
        Faulty{"immediate cut off", {0xBA, 0xF8}, "runs past the end of its code"}),
    [](const auto& info) {
        // Test names must be identifiers, so every character that is not alphanumeric becomes an
        // underscore, giving mov_ax__bx.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(RoutineInterpreter, ARoutineThatNeverReturnsHitsTheLimit) {
    ChipsetIo io;
    // In place the instruction pointer wraps around its segment for ever.
    const std::string reason =
        board::run_routine([](uint16_t) -> std::optional<uint8_t> { return 0x90; }, 0, io, "routine");
    EXPECT_NE(reason.find("ran 65536 instructions without returning"), std::string::npos) << reason;
}

}  // namespace
