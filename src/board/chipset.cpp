#include "board/chipset.h"

#include <cstddef>

namespace board {

namespace {

constexpr uint32_t CONFIG_ENABLE = 0x80000000;
// Identification and header registers are read-only.
constexpr uint8_t FIRST_WRITABLE_REGISTER = 0x10;

}  // namespace

Chipset::Chipset() {
    // An ISA bridge: vendor 8086h, device 7110h, class 060100h, multi-function.
    bridge_[0x00] = 0x86;
    bridge_[0x01] = 0x80;
    bridge_[0x02] = 0x10;
    bridge_[0x03] = 0x71;
    bridge_[0x04] = 0x07;
    bridge_[0x06] = 0x80;
    bridge_[0x07] = 0x02;
    bridge_[0x0A] = 0x01;
    bridge_[0x0B] = 0x06;
    bridge_[0x0E] = 0x80;
    // Real-time clock and keyboard decode on, flash writes off: the power-up state.
    bridge_[FLASH_CONTROL_REGISTER] = 0x03;
}

int Chipset::bridge_register(uint8_t lane) const {
    if ((address_ & CONFIG_ENABLE) == 0) {
        return -1;
    }
    const uint32_t bus = (address_ >> 16) & 0xFF;
    const uint32_t device = (address_ >> 11) & 0x1F;
    const uint32_t function = (address_ >> 8) & 0x07;
    if (bus != 0 || device != BRIDGE_DEVICE || function != 0) {
        return -1;
    }
    return static_cast<int>((address_ & 0xFC) + (lane & 3u));
}

uint8_t Chipset::data_read(uint8_t lane) const {
    const int reg = bridge_register(lane);
    return reg < 0 ? 0xFF : bridge_[static_cast<std::size_t>(reg)];
}

void Chipset::data_write(uint8_t lane, uint8_t value) {
    const int reg = bridge_register(lane);
    if (reg >= FIRST_WRITABLE_REGISTER) {
        bridge_[static_cast<std::size_t>(reg)] = value;
    }
}

bool Chipset::flash_write_enabled() const { return (bridge_[FLASH_CONTROL_REGISTER] & FLASH_WRITE_ENABLE) != 0; }

}  // namespace board
