#pragma once
// Flash part models: a table of parts and one command state machine per
// family. The memory map hands each chip every cycle in the top 1 MB and in
// the register space 4 MB below it.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace board {

struct PartInfo {
    const char* name;  // "SST SST39SF020"; unnamed parts "BF:07"
    uint8_t manufacturer;
    uint8_t device;
    uint8_t type;   // the program's chip type code (11h, 14h, ...)
    uint32_t size;  // bytes
};

std::span<const PartInfo> all_parts();
// A part by name (case-insensitive) or "MFR:DEV" in hex; nullptr if none.
const PartInfo* find_part(std::string_view name_or_pair);

// Knobs of board.ini that act on the part.
struct ChipKnobs {
    std::vector<std::pair<uint32_t, uint8_t>> stuck_bits;  // offset, mask
    bool boot_lockout = false;
    std::vector<uint32_t> protected_blocks;  // offsets
    bool fwh_lockdown = false;
    bool vpp_low = false;
};

// The operations a chip starts, in the order last-run.txt lists them.
enum class ChipOperationKind : uint8_t { block_erase, chip_erase, page_write, program, sector_erase };
constexpr std::array<std::string_view, 5> CHIP_OPERATION_NAMES = {"block-erase", "chip-erase", "page-write", "program",
                                                                  "sector-erase"};

constexpr std::string_view operation_name(ChipOperationKind kind) {
    return CHIP_OPERATION_NAMES[static_cast<size_t>(kind)];
}

// What a chip tells the board about operations it starts.
struct ChipObserver {
    virtual ~ChipObserver() = default;
    virtual void chip_operation(ChipOperationKind kind, uint32_t offset, uint32_t length) = 0;
};

// Window reads the bus serves itself while `bytes` is set, with no call into
// the chip: once virtual time reaches `from_ns` (the end of the chip's busy
// period) the array as it stands; before it, where `toggle` is set, the busy
// status of a toggle-bit part, `busy_bit7` with bit 6 flipping on every read.
// Packed into 32 bytes, as the bus asks for them again after every write.
struct PlainReads {
    const uint8_t* bytes = nullptr;
    uint64_t from_ns = 0;
    uint8_t* toggle = nullptr;
    uint32_t mask = 0;  // folds a cycle's address into the array
    uint8_t busy_bit7 = 0;
};

// A busy toggle-bit part's status read: bit 6 flips on every read.
inline uint8_t toggled_status(uint8_t& toggle, uint8_t busy_bit7) {
    toggle ^= 0x40;
    return static_cast<uint8_t>(busy_bit7 | toggle);
}

class FlashChip {
public:
    virtual ~FlashChip() = default;
    // Cycles in the chip's window (phys in the top 1 MB of the 4 GB space).
    virtual uint8_t read(uint32_t phys) = 0;
    virtual void write(uint32_t phys, uint8_t value) = 0;
    // Cycles in the register space 4 MB below the window (phys - 4 MB there).
    virtual uint8_t register_read(uint32_t phys) = 0;
    virtual void register_write(uint32_t phys, uint8_t value) = 0;
    // Whether array reads answer the identification bytes just now; a plain
    // member, as the bus asks around every write cycle.
    bool identifying() const { return identifying_; }
    // How window reads are answered until the next write or register write;
    // none for a part whose reads step a state machine.
    virtual PlainReads plain_reads() { return {}; }

protected:
    bool identifying_ = false;
};

// `array` is the chip's bytes (flash.bin, mapped); time comes from the
// virtual clock. nullptr for a part not in the table or an array that is not
// the part's size. Lock registers and software data protection start in their
// power-up state with every chip made.
std::unique_ptr<FlashChip> make_flash_chip(const PartInfo& part, std::span<uint8_t> array, const ChipKnobs& knobs,
                                           ChipObserver& observer);

}  // namespace board
