#pragma once
// A part over a plain byte array, with a recording observer and helpers
// that send bus cycles at the chip's own base.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board/flash_chip.h"
#include "board/virtual_clock.h"

namespace chips_test {

struct Operation {
    std::string kind;
    uint32_t offset;
    uint32_t length;
    bool operator==(const Operation&) const = default;
};

struct RecordingObserver : board::ChipObserver {
    std::vector<Operation> operations;
    void chip_operation(board::ChipOperationKind kind, uint32_t offset, uint32_t length) override {
        operations.push_back({std::string(board::operation_name(kind)), offset, length});
    }
};

constexpr uint32_t register_space = 4u << 20;

class ChipRig {
public:
    explicit ChipRig(std::string_view name, const board::ChipKnobs& knobs = {}, uint8_t fill = 0xFF)
        : part_(board::find_part(name)) {
        if (part_ == nullptr) throw std::runtime_error("no part " + std::string(name));
        array.assign(part_->size, fill);
        attach(knobs);
    }
    // A part whose bytes start as pattern(offset).
    template <typename Pattern>
    ChipRig(std::string_view name, Pattern pattern, const board::ChipKnobs& knobs = {}) : ChipRig(name, knobs) {
        for (uint32_t i = 0; i < array.size(); ++i) array[i] = pattern(i);
    }

    // A new chip object over the same bytes: the board attached again.
    void attach(const board::ChipKnobs& knobs = {}) {
        chip_ = board::make_flash_chip(*part_, array, knobs, observer);
        if (!chip_) throw std::runtime_error("no chip");
    }

    const board::PartInfo& part() const { return *part_; }
    board::FlashChip& chip() { return *chip_; }
    // Physical address of chip offset 0.
    uint32_t base() const { return 0u - part_->size; }

    void write(uint32_t offset, uint8_t value) { chip_->write(base() + offset, value); }
    uint8_t read(uint32_t offset) { return chip_->read(base() + offset); }
    void write_register(uint32_t offset, uint8_t value) {
        chip_->register_write(base() - register_space + offset, value);
    }
    uint8_t read_register(uint32_t offset) { return chip_->register_read(base() - register_space + offset); }

    // AA/55/cmd at 5555h/2AAAh of the chip base.
    void unlock(uint8_t command) {
        write(0x5555, 0xAA);
        write(0x2AAA, 0x55);
        write(0x5555, command);
    }
    void jedec_program(uint32_t offset, uint8_t value) {
        unlock(0xA0);
        write(offset, value);
    }
    void jedec_erase(uint8_t command, uint32_t offset) {
        unlock(0x80);
        write(0x5555, 0xAA);
        write(0x2AAA, 0x55);
        write(offset, command);
    }

    // Reads pairs at offset until bit 6 stops toggling, letting virtual time
    // pass between pairs; returns how many pairs toggled.
    int wait_toggle(uint32_t offset, uint64_t step_ns = 1000) {
        int toggled = 0;
        while (((read(offset) ^ read(offset)) & 0x40) != 0) {
            ++toggled;
            board::vclock_advance(step_ns);
        }
        return toggled;
    }

    std::vector<uint8_t> array;
    RecordingObserver observer;

private:
    const board::PartInfo* part_;
    std::unique_ptr<board::FlashChip> chip_;
};

// Names of every part of a chip type code.
inline std::vector<std::string> parts_of_types(std::initializer_list<uint8_t> types) {
    std::vector<std::string> names;
    for (const board::PartInfo& p : board::all_parts())
        for (uint8_t t : types)
            if (p.type == t) names.emplace_back(p.name);
    return names;
}

}  // namespace chips_test
