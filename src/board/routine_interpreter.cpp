/*
 * Interprets a routine's code one instruction at a time. Routine::run fetches bytes through the
 * CodeFetch callback and stops at the first far return, at the first error, or after
 * ROUTINE_INSTRUCTION_LIMIT instructions. Registers live in eight 32-bit slots and a bounded byte
 * vector models the stack. Port and interrupt-flag instructions go through RoutineIo. Every
 * failure becomes one text naming the routine, the problem and the offset of the failing
 * instruction. A return with bytes still pushed also counts as failure.
 */
#include "board/routine_interpreter.h"

#include <array>
#include <cstdio>
#include <vector>

namespace board {

namespace {

// Listed in x86 register-encoding order, so an opcode's low three bits index regs_ directly: 52h
// pushes DX.
enum Reg { AX, CX, DX, BX, SP, BP, SI, DI };

constexpr uint16_t FLAG_CARRY = 0x0001;
// Bit 1 always reads as one; it starts set in flags_ and popf forces it on again.
constexpr uint16_t FLAG_ALWAYS_ONE = 0x0002;
constexpr uint16_t FLAG_PARITY = 0x0004;
constexpr uint16_t FLAG_ZERO = 0x0040;
constexpr uint16_t FLAG_SIGN = 0x0080;
// Never stored in flags_; its state is read from and written to RoutineIo.
constexpr uint16_t FLAG_INTERRUPT = 0x0200;
constexpr uint16_t FLAG_OVERFLOW = 0x0800;
// Deeper than any open or close routine goes; beyond it the stack would
// run into the caller's data.
constexpr size_t STACK_LIMIT = 256;

// Zero-padded upper-case hex with an "h" suffix: hex(0x1A, 4) gives "001Ah".
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*Xh", digits, value);
    return text;
}

class Routine {
public:
    // Keeps references to fetch, io and where, so they must outlive the Routine; run_routine
    // builds a temporary from its own arguments, which does.
    Routine(const CodeFetch& fetch, uint16_t start, RoutineIo& io, const std::string& where)
        : fetch_(fetch), io_(io), where_(where), ip_(start) {}

    std::string run() {
        for (uint32_t count = 0; count < ROUTINE_INSTRUCTION_LIMIT; ++count) {
            // Saved before stepping, so an error reports where the instruction began, including
            // any 66h prefix.
            instruction_ip_ = ip_;
            if (!step()) {
                return error_;
            }
            if (returned_) {
                if (!stack_.empty()) {
                    return where_ + " returns with " + std::to_string(stack_.size()) +
                        " bytes still pushed, so its far return jumps to a wrong address";
                }
                return {};
            }
        }
        return where_ + " ran " + std::to_string(ROUTINE_INSTRUCTION_LIMIT) + " instructions without returning";
    }

private:
    const CodeFetch& fetch_;
    RoutineIo& io_;
    const std::string& where_;
    uint16_t ip_;
    uint16_t instruction_ip_ = 0;
    std::array<uint32_t, 8> regs_{};
    uint16_t flags_ = FLAG_ALWAYS_ONE;
    // Push stores the most significant byte first, so back() is the low byte. Pushing 1234h
    // appends 12h then 34h, and pop rebuilds 1234h from 34h then 12h.
    std::vector<uint8_t> stack_;
    bool returned_ = false;
    std::string error_;

    // Always returns false, so callers can return fail(...) to stop the run.
    bool fail(const std::string& why) {
        error_ = where_ + ": " + why + " at offset " + hex(instruction_ip_, 4);
        return false;
    }

    bool fetch8(uint8_t& byte) {
        const auto value = fetch_(ip_);
        if (!value) {
            return fail("runs past the end of its code");
        }
        byte = *value;
        // The instruction pointer wraps at 16 bits, as in a real code segment.
        ip_ = static_cast<uint16_t>(ip_ + 1);
        return true;
    }

    bool fetch16(uint16_t& word) {
        uint8_t low = 0, high = 0;
        if (!fetch8(low) || !fetch8(high)) return false;
        word = static_cast<uint16_t>(low | high << 8);
        return true;
    }

    bool fetch32(uint32_t& dword) {
        uint16_t low = 0, high = 0;
        if (!fetch16(low) || !fetch16(high)) return false;
        dword = low | uint32_t{high} << 16;
        return true;
    }

    uint8_t al() const { return static_cast<uint8_t>(regs_[AX]); }
    // Replaces only the low byte; AH and the upper word stay.
    void set_al(uint8_t v) { regs_[AX] = (regs_[AX] & 0xFFFFFF00u) | v; }
    uint16_t dx() const { return static_cast<uint16_t>(regs_[DX]); }

    // Follows OR/AND: carry and overflow clear, zero, sign and parity taken from the result byte.
    // Parity is set for an even number of one bits, so 03h sets it. The auxiliary flag is left as
    // it was.
    void logic_flags(uint8_t result) {
        flags_ &= static_cast<uint16_t>(~(FLAG_CARRY | FLAG_OVERFLOW | FLAG_ZERO | FLAG_SIGN | FLAG_PARITY));
        if (result == 0) flags_ |= FLAG_ZERO;
        if (result & 0x80) flags_ |= FLAG_SIGN;
        if (__builtin_popcount(result) % 2 == 0) flags_ |= FLAG_PARITY;
    }

    bool push(uint32_t value, int bytes) {
        // The check runs before any byte is stored, so a failed push leaves the stack unchanged.
        if (stack_.size() + static_cast<size_t>(bytes) > STACK_LIMIT) {
            return fail("overflows its stack");
        }
        for (int i = bytes - 1; i >= 0; --i) {
            stack_.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        return true;
    }

    bool pop(uint32_t& value, int bytes) {
        if (stack_.size() < static_cast<size_t>(bytes)) {
            return fail("pops more than it pushed");
        }
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= uint32_t{stack_.back()} << (8 * i);
            stack_.pop_back();
        }
        return true;
    }

    // The interrupt bit is taken from RoutineIo, so pushf saves the live interrupt state.
    uint16_t flags_image() const {
        return io_.interrupts_enabled() ? flags_ | FLAG_INTERRUPT : flags_ & static_cast<uint16_t>(~FLAG_INTERRUPT);
    }

    bool unknown(uint8_t opcode, bool wide) {
        return fail("instruction " + std::string(wide ? "66h " : "") + hex(opcode, 2) + " is not one the board runs");
    }

    bool step() {
        uint8_t opcode = 0;
        if (!fetch8(opcode)) return false;
        // A 66h prefix makes the next instruction 32-bit; only push, pop and the wide cases below
        // accept it.
        const bool wide = opcode == 0x66;
        if (wide && !fetch8(opcode)) return false;
        uint8_t imm8 = 0;
        if (opcode >= 0x50 && opcode <= 0x57) {
            // A 16-bit push stores only the register's low word.
            return push(wide ? regs_[opcode - 0x50] : regs_[opcode - 0x50] & 0xFFFF, wide ? 4 : 2);
        }
        if (opcode >= 0x58 && opcode <= 0x5F) {
            uint32_t value = 0;
            if (!pop(value, wide ? 4 : 2)) return false;
            uint32_t& reg = regs_[opcode - 0x58];
            // A 16-bit pop replaces only the low word and keeps the high word.
            reg = wide ? value : (reg & 0xFFFF0000u) | value;
            return true;
        }
        if (wide) {
            switch (opcode) {
            case 0xB8: return fetch32(regs_[AX]);
            case 0xE5:
                if (!fetch8(imm8)) return false;
                regs_[AX] = io_.in32(imm8);
                return true;
            case 0xED: regs_[AX] = io_.in32(dx()); return true;
            case 0xE7:
                if (!fetch8(imm8)) return false;
                io_.out32(imm8, regs_[AX]);
                return true;
            case 0xEF: io_.out32(dx(), regs_[AX]); return true;
            default: return unknown(opcode, true);
            }
        }
        switch (opcode) {
        case 0xB0:
            if (!fetch8(imm8)) return false;
            set_al(imm8);
            return true;
        case 0xB4:
            if (!fetch8(imm8)) return false;
            // Sets AH, bits 8 to 15 of the AX slot.
            regs_[AX] = (regs_[AX] & 0xFFFF00FFu) | uint32_t{imm8} << 8;
            return true;
        case 0xBA: {
            uint16_t word = 0;
            if (!fetch16(word)) return false;
            regs_[DX] = (regs_[DX] & 0xFFFF0000u) | word;
            return true;
        }
        case 0xE4:
            if (!fetch8(imm8)) return false;
            set_al(io_.in8(imm8));
            return true;
        case 0xEC: set_al(io_.in8(dx())); return true;
        case 0xE6:
            if (!fetch8(imm8)) return false;
            io_.out8(imm8, al());
            return true;
        case 0xEE: io_.out8(dx(), al()); return true;
        case 0x0C:
            if (!fetch8(imm8)) return false;
            set_al(al() | imm8);
            logic_flags(al());
            return true;
        case 0x24:
            if (!fetch8(imm8)) return false;
            set_al(al() & imm8);
            logic_flags(al());
            return true;
        case 0x9C: return push(flags_image(), 2);
        case 0x9D: {
            uint32_t value = 0;
            if (!pop(value, 2)) return false;
            // popf keeps the popped flags with bit 1 forced on, and hands the interrupt bit to
            // RoutineIo instead of storing it.
            flags_ = static_cast<uint16_t>((value & ~uint32_t{FLAG_INTERRUPT}) | FLAG_ALWAYS_ONE);
            io_.set_interrupts((value & FLAG_INTERRUPT) != 0);
            return true;
        }
        case 0xFA: io_.set_interrupts(false); return true;
        case 0xFB: io_.set_interrupts(true); return true;
        case 0x90: return true;
        // Only marks the return; run then checks that the stack is empty.
        case 0xCB: returned_ = true; return true;
        default: return unknown(opcode, false);
        }
    }
};

}  // namespace

std::string run_routine(const CodeFetch& fetch, uint16_t start, RoutineIo& io, const std::string& where) {
    return Routine(fetch, start, io, where).run();
}

}  // namespace board
