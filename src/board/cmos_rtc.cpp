/*
 * Emulates the CMOS index/data port pair over a caller-owned byte span. Bit 7 of the index is
 * ignored when choosing a register, registers past the span read FFh and ignore writes, and bit 7
 * of register 0Ah comes from virtual time rather than storage. The checksum helpers sum 10h-2Dh
 * into 16 bits, stored high byte at 2Eh and low byte at 2Fh.
 */
#include "board/cmos_rtc.h"

#include <array>
#include <utility>

namespace board {

namespace {

constexpr uint8_t STATUS_A = 0x0A;
constexpr uint8_t STATUS_C = 0x0C;
constexpr uint8_t STATUS_D = 0x0D;
constexpr uint8_t UPDATE_IN_PROGRESS = 0x80;
constexpr uint8_t CHECKSUM_FIRST = 0x10;
constexpr uint8_t CHECKSUM_LAST = 0x2D;
constexpr uint8_t CHECKSUM_HIGH = 0x2E;
constexpr uint8_t CHECKSUM_LOW = 0x2F;

constexpr uint64_t SECOND_NS = 1'000'000'000;
// The clock updates half-way through each virtual second; the flag rises
// 244 us ahead of the update and falls when its 1984 us are over.
constexpr uint64_t UPDATE_AT_NS = 500'000'000;
constexpr uint64_t WARNING_NS = 244'000;
constexpr uint64_t UPDATE_NS = 1'984'000;

constexpr std::array<std::pair<uint8_t, uint8_t>, 12> DEFAULTS = {{
    {0x0A, 0x26},  // 32.768 kHz divider, 1024 Hz rate
    {0x0B, 0x02},  // 24-hour BCD
    {0x0D, 0x80},  // battery good
    {0x10, 0x40},  // drive A: 1.44 MB
    {0x14, 0x03},  // one floppy, coprocessor, VGA
    {0x15, 0x80},  // 640 KB base memory
    {0x16, 0x02},
    {0x17, 0x00},  // 64512 KB extended memory (the field's limit)
    {0x18, 0xFC},
    {0x30, 0x00},
    {0x31, 0xFC},
    {0x32, 0x20},  // century
}};

uint16_t checksum_of(std::span<const uint8_t> cmos) {
    uint16_t sum = 0;
    for (uint32_t reg = CHECKSUM_FIRST; reg <= CHECKSUM_LAST; ++reg) {
        sum = static_cast<uint16_t>(sum + cmos[reg]);
    }
    return sum;
}

}  // namespace

bool rtc_update_in_progress(uint64_t now_ns) {
    // Adding one second before subtracting keeps the unsigned sum from wrapping. At 499,800,000 ns
    // the phase is 44,000, inside the 2,228,000 ns window, so the flag is set; at 502,000,000 ns
    // the phase is 2,244,000 and the flag is clear.
    const uint64_t phase = (now_ns + SECOND_NS - UPDATE_AT_NS + WARNING_NS) % SECOND_NS;
    return phase < WARNING_NS + UPDATE_NS;
}

uint8_t CmosRtc::read_data(uint64_t now_ns) const {
    const uint8_t reg = index_ & 0x7F;
    if (reg >= bytes_.size()) {
        return 0xFF;
    }
    if (reg == STATUS_A) {
        const uint8_t rest = bytes_[reg] & static_cast<uint8_t>(~UPDATE_IN_PROGRESS);
        return rtc_update_in_progress(now_ns) ? rest | UPDATE_IN_PROGRESS : rest;
    }
    return bytes_[reg];
}

void CmosRtc::write_data(uint8_t value) {
    const uint8_t reg = index_ & 0x7F;
    // Registers 0Ch and 0Dh are read-only, and a written bit 7 of 0Ah is discarded because reads
    // compute it.
    if (reg >= bytes_.size() || reg == STATUS_C || reg == STATUS_D) {
        return;
    }
    bytes_[reg] = reg == STATUS_A ? value & static_cast<uint8_t>(~UPDATE_IN_PROGRESS) : value;
}

bool cmos_checksum_good(std::span<const uint8_t> cmos) {
    if (cmos.size() <= CHECKSUM_LOW) {
        return false;
    }
    const uint16_t stored = static_cast<uint16_t>(cmos[CHECKSUM_HIGH] << 8 | cmos[CHECKSUM_LOW]);
    return stored == checksum_of(cmos);
}

void load_cmos_defaults(std::span<uint8_t> cmos) {
    if (cmos.size() <= CHECKSUM_LOW) {
        return;
    }
    // The checksummed range is zeroed first so only the listed defaults contribute to the sum.
    for (uint32_t reg = CHECKSUM_FIRST; reg <= CHECKSUM_LAST; ++reg) {
        cmos[reg] = 0;
    }
    for (const auto& [reg, value] : DEFAULTS) {
        cmos[reg] = value;
    }
    const uint16_t sum = checksum_of(cmos);
    cmos[CHECKSUM_HIGH] = static_cast<uint8_t>(sum >> 8);
    cmos[CHECKSUM_LOW] = static_cast<uint8_t>(sum);
}

}  // namespace board
