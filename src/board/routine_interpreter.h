#pragma once
// Runs the board's flash open and close routines: the few 16-bit x86
// instructions such routines use, nothing more.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace board {

// What a routine can reach: I/O ports and the interrupt flag.
class RoutineIo {
public:
    virtual ~RoutineIo() = default;
    virtual uint8_t in8(uint16_t port) = 0;
    virtual uint32_t in32(uint16_t port) = 0;
    virtual void out8(uint16_t port, uint8_t value) = 0;
    virtual void out32(uint16_t port, uint32_t value) = 0;
    virtual bool interrupts_enabled() const = 0;
    virtual void set_interrupts(bool enabled) = 0;
};

// The byte at instruction offset `ip`, or nothing outside the routine's code.
using CodeFetch = std::function<std::optional<uint8_t>(uint16_t ip)>;

// A routine that runs longer than this never returns.
constexpr uint32_t ROUTINE_INSTRUCTION_LIMIT = 65536;

// Runs from offset `start` until its far return. Returns an empty text, or
// why real hardware would have crashed; `where` names the routine in it.
std::string run_routine(const CodeFetch& fetch, uint16_t start, RoutineIo& io, const std::string& where);

}  // namespace board
