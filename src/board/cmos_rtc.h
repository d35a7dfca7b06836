#pragma once
// CMOS RAM behind ports 70h/71h, with the clock's update-in-progress flag
// following virtual time, and the standard checksum over 10h-2Dh.
#include <cstdint>
#include <span>

namespace board {

class CmosRtc {
public:
    explicit CmosRtc(std::span<uint8_t> bytes) : bytes_(bytes) {}

    uint8_t read_index() const { return index_; }
    void write_index(uint8_t value) { index_ = value; }
    uint8_t read_data(uint64_t now_ns) const;
    void write_data(uint8_t value);

private:
    std::span<uint8_t> bytes_;
    uint8_t index_ = 0;
};

// The clock is updating (register 0Ah bit 7) at this virtual time.
bool rtc_update_in_progress(uint64_t now_ns);

bool cmos_checksum_good(std::span<const uint8_t> cmos);
// Setup defaults as POST loads them, with a good checksum.
void load_cmos_defaults(std::span<uint8_t> cmos);

}  // namespace board
