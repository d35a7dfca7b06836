// CMOS checksum spoiling and the keyboard-controller reset.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fake_platform.h"
#include "machine/cmos_reset.h"

using fake::Event;

namespace {

// CMOS RAM behind ports 70h/71h; register 0Ah reports an update in
// progress for the first `busy` reads.
struct Cmos {
    std::vector<uint8_t> ram = std::vector<uint8_t>(128, 0);
    // This is the last value written to port 70h; port 71h accesses use its low seven bits, so an
    // index with bit 7 set still reaches one of the 128 bytes.
    uint8_t index = 0;
    // Post-decremented on each status A read, so it ends negative once a not-busy answer has been
    // given.
    int busy = 0;
};

// Resets the fake and installs port handlers that share one Cmos through a shared_ptr, so the test
// can inspect the RAM after the handlers have run.
std::shared_ptr<Cmos> attach_cmos() {
    auto cmos = std::make_shared<Cmos>();
    fake::reset();
    fake::machine().port_reader = [cmos](uint16_t port) -> uint8_t {
        if (port == 0x70) return cmos->index;
        if (port != 0x71) return 0;
        if (cmos->index == 0x0A) return cmos->busy-- > 0 ? 0x80 : 0x26;
        return cmos->ram[cmos->index & 0x7F];
    };
    fake::machine().port_writer = [cmos](uint16_t port, uint32_t value) {
        if (port == 0x70) cmos->index = static_cast<uint8_t>(value);
        if (port == 0x71) cmos->ram[cmos->index & 0x7F] = static_cast<uint8_t>(value);
    };
    return cmos;
}

TEST(CmosChecksum, HighByteGoesUpByOneModulo256AfterTheUpdateEnds) {
    for (const auto& [before, after] : std::vector<std::pair<uint8_t, uint8_t>>{{0x12, 0x13}, {0xFF, 0x00}}) {
        auto cmos = attach_cmos();
        cmos->ram[0x2E] = before;
        cmos->ram[0x2F] = 0x34;
        // Three status reads answer 80h, the fourth answers 26h and leaves busy at -1; the
        // checksum write must come only after that.
        cmos->busy = 3;
        cmos_invalidate_checksum();
        EXPECT_EQ(cmos->ram[0x2E], after);
        EXPECT_EQ(cmos->ram[0x2F], 0x34);
        EXPECT_LT(cmos->busy, 0) << "read status A until the update ended";
        // Only register 2Eh was written.
        int data_writes = 0;
        // Only port 71h writes are counted; the index writes to port 70h are not.
        for (const fake::Record& r : fake::of(Event::port_out)) data_writes += r.address == 0x71;
        EXPECT_EQ(data_writes, 1);
    }
}

TEST(MachineReset, MasksNmiThenPulsesTheResetLineWithInterruptsOff) {
    fake::reset();
    // Port 70h reads as 0Dh; the expected write of 8Dh is that value with bit 7 set, and then FEh
    // goes to port 64h.
    fake::machine().port_reader = [](uint16_t port) { return port == 0x70 ? uint8_t{0x0D} : uint8_t{0}; };
    machine_reset();
    const auto& records = fake::machine().records;
    // Exactly four records: nothing happens before interrupts go off and nothing after the pulse.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].event, Event::interrupts_off);
    EXPECT_EQ(records[1].event, Event::port_in);
    EXPECT_EQ(records[1].address, 0x70u);
    EXPECT_EQ(records[2].event, Event::port_out);
    EXPECT_EQ(records[2].address, 0x70u);
    EXPECT_EQ(records[2].value, 0x8Du);
    EXPECT_EQ(records[3].event, Event::port_out);
    EXPECT_EQ(records[3].address, 0x64u);
    EXPECT_EQ(records[3].value, 0xFEu);
    EXPECT_FALSE(fake::machine().interrupts_on);
}

}  // namespace
