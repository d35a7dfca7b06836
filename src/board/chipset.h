#pragma once
// PCI configuration mechanism 1 and the south bridge's flash write-enable
// bit (bus 0, device 7, function 0, register 4Eh, bit 2).
#include <array>
#include <cstdint>

namespace board {

class Chipset {
public:
    Chipset();

    // Port CF8h, written and read as a double word.
    void set_address(uint32_t address) { address_ = address; }
    uint32_t address() const { return address_; }
    // Ports CFCh-CFFh: `lane` 0-3 is the byte within the addressed double word.
    uint8_t data_read(uint8_t lane) const;
    void data_write(uint8_t lane, uint8_t value);

    bool flash_write_enabled() const;

private:
    // The one function present; everything else answers as an empty slot.
    std::array<uint8_t, 256> bridge_{};
    uint32_t address_ = 0;

    // Register of the addressed double word, or -1 when it is not the bridge.
    int bridge_register(uint8_t lane) const;
};

constexpr uint8_t BRIDGE_DEVICE = 7;
constexpr uint8_t FLASH_CONTROL_REGISTER = 0x4E;
constexpr uint8_t FLASH_WRITE_ENABLE = 0x04;

}  // namespace board
