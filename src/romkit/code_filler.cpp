/*
 * Produces deterministic filler from a text seed. The seed text is hashed into the state of a
 * small counter-based generator. fill_code imitates 16-bit x86 code: it either draws an
 * instruction from a table, with operands mostly taken from short lists of common values, or
 * copies an earlier stretch of its own output so that runs repeat. fill_random draws structureless
 * bytes from a differently seeded stream. No draw depends on the buffer size, so with one seed a
 * shorter buffer gets a prefix of a longer one's bytes.
 */
#include "romkit/code_filler.h"

#include <array>

namespace romkit {
namespace {

struct Rng {
    uint64_t s;
    uint64_t next() {
        // The state advances by a fixed step, and a copy of it is scrambled with xor-shifts and
        // multiplies, so successive states give unrelated outputs.
        s += 0x9E3779B97F4A7C15ull;
        uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Takes a remainder, so n must not be zero; every table it indexes is non-empty.
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
};

uint64_t seed_hash(std::string_view text) {
    uint64_t h = 0xCBF29CE484222325ull;
    // Each byte is mixed in by xor and then a multiply. The "main:", "boot:" and "escd:" prefixes
    // therefore give different streams for one model and version.
    for (char c : text) h = (h ^ uint8_t(c)) * 0x100000001B3ull;
    return h;
}

// Operand kinds that follow an instruction's fixed bytes.
enum Operand : uint8_t { NONE, IMM8, IMM16, IMM32, REL8, REL16, DISP8 };

struct Insn {
    std::array<uint8_t, 3> op;
    uint8_t op_len;
    Operand operand;
};

// Instructions that firmware code uses most, roughly by frequency.
constexpr Insn INSNS[] = {
    {{0xB8}, 1, IMM16},       {{0xBA}, 1, IMM16},       {{0xB9}, 1, IMM16},
    {{0xBB}, 1, IMM16},       {{0xB0}, 1, IMM8},        {{0xB4}, 1, IMM8},
    {{0x8B, 0x46}, 2, DISP8}, {{0x89, 0x46}, 2, DISP8}, {{0x8B, 0x5E}, 2, DISP8},
    {{0x8A, 0x46}, 2, DISP8}, {{0x88, 0x46}, 2, DISP8}, {{0x50}, 1, NONE},
    {{0x53}, 1, NONE},        {{0x51}, 1, NONE},        {{0x52}, 1, NONE},
    {{0x58}, 1, NONE},        {{0x5B}, 1, NONE},        {{0x59}, 1, NONE},
    {{0x5A}, 1, NONE},        {{0x1E}, 1, NONE},        {{0x1F}, 1, NONE},
    {{0x06}, 1, NONE},        {{0x07}, 1, NONE},        {{0xE8}, 1, REL16},
    {{0xE8}, 1, REL16},       {{0xEB}, 1, REL8},        {{0x74}, 1, REL8},
    {{0x75}, 1, REL8},        {{0x72}, 1, REL8},        {{0x73}, 1, REL8},
    {{0x3C}, 1, IMM8},        {{0x3D}, 1, IMM16},       {{0xA8}, 1, IMM8},
    {{0xE4}, 1, IMM8},        {{0xE6}, 1, IMM8},        {{0xEC}, 1, NONE},
    {{0xEE}, 1, NONE},        {{0x33, 0xC0}, 2, NONE},  {{0x32, 0xE4}, 2, NONE},
    {{0x0C}, 1, IMM8},        {{0x24}, 1, IMM8},        {{0x83, 0xC4}, 2, IMM8},
    {{0x83, 0xEC}, 2, IMM8},  {{0xC3}, 1, NONE},        {{0xCB}, 1, NONE},
    {{0xCD}, 1, IMM8},        {{0x40}, 1, NONE},        {{0x4E}, 1, NONE},
    {{0x47}, 1, NONE},        {{0xFA}, 1, NONE},        {{0xFB}, 1, NONE},
    {{0x9C}, 1, NONE},        {{0x9D}, 1, NONE},        {{0x2E, 0x8B, 0x1E}, 3, IMM16},
    {{0x2E, 0xA0}, 2, IMM16}, {{0x66, 0xB8}, 2, IMM32}, {{0x66, 0xEF}, 2, NONE},
    {{0x66, 0x50}, 2, NONE},  {{0x66, 0x58}, 2, NONE},  {{0x8E, 0xD8}, 2, NONE},
    {{0x8B, 0xEC}, 2, NONE},  {{0x55}, 1, NONE},        {{0x5D}, 1, NONE},
    {{0xD1, 0xE0}, 2, NONE},  {{0xF6, 0xC4}, 2, IMM8},  {{0xAC}, 1, NONE},
    {{0xAA}, 1, NONE},        {{0xE2}, 1, REL8},        {{0xF3, 0xA5}, 2, NONE},
};

// Operands are drawn from these lists six times in ten. 10h is listed twice and so comes up twice
// as often.
constexpr uint8_t COMMON8[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x80, 0xFF, 0x0F,
                               0x70, 0x71, 0x60, 0x64, 0x61, 0x15, 0x10, 0x1A, 0x40, 0x03};
constexpr uint16_t COMMON16[] = {0x0000, 0x0001, 0x0040, 0x0CF8, 0x0CFC, 0xF000, 0xE000,
                                 0x0080, 0x8000, 0xFFFF, 0x0100, 0x0400, 0x03F8, 0x0070};
constexpr int8_t LOCALS[] = {-2, -4, -6, -8, -10, 4, 6, 8};

}  // namespace

void fill_code(std::span<uint8_t> out, std::string_view seed) {
    Rng rng{seed_hash(seed)};
    size_t pos = 0;
    // Bytes past the end are dropped, so an instruction or copy that reaches the end is cut short.
    auto emit = [&](uint8_t b) {
        if (pos < out.size()) out[pos++] = b;
    };
    while (pos < out.size()) {
        // Routines repeat idioms: copy an earlier stretch now and then.
        if (pos > 64 && rng.below(10) == 0) {
            // While pos is below 4096 the distance runs from 8 to pos - 1, and after that from 8
            // to 4095, so the source always lies in bytes already written. At pos = 100 it is 8 to
            // 99.
            uint32_t back = 8 + rng.below(uint32_t(pos < 4096 ? pos - 8 : 4088));
            uint32_t len = 6 + rng.below(30);
            size_t from = pos - back;
            // Reads stay back bytes behind the write position, so a copy longer than back repeats
            // its own fresh output.
            for (uint32_t i = 0; i < len && pos < out.size(); ++i) emit(out[from + i]);
            continue;
        }
        // Entries are drawn uniformly, so an entry listed twice in the table comes up twice as
        // often.
        const Insn& insn = INSNS[rng.below(std::size(INSNS))];
        for (uint8_t i = 0; i < insn.op_len; ++i) emit(insn.op[i]);
        bool common = rng.below(10) < 6;
        switch (insn.operand) {
        case NONE: break;
        case IMM8: emit(common ? COMMON8[rng.below(std::size(COMMON8))] : uint8_t(rng.next())); break;
        case IMM16:
        case REL16: {
            uint16_t v = common ? COMMON16[rng.below(std::size(COMMON16))] : uint16_t(rng.next());
            emit(uint8_t(v));
            emit(uint8_t(v >> 8));
            break;
        }
        case IMM32: {
            uint16_t v = COMMON16[rng.below(std::size(COMMON16))];
            emit(uint8_t(v));
            emit(uint8_t(v >> 8));
            emit(0x00);
            emit(0x80);
            break;
        }
        // Common short jumps are even distances from 2 to 16.
        case REL8: emit(uint8_t(common ? 2 + 2 * rng.below(8) : rng.next())); break;
        case DISP8: emit(uint8_t(LOCALS[rng.below(std::size(LOCALS))])); break;
        }
    }
}

void fill_random(std::span<uint8_t> out, std::string_view seed) {
    // The xor keeps this stream apart from fill_code's for the same seed text. Each byte is bits
    // 24 to 31 of a draw.
    Rng rng{seed_hash(seed) ^ 0x5DEECE66Dull};
    for (auto& b : out) b = uint8_t(rng.next() >> 24);
}

}  // namespace romkit
