#pragma once
// The one door from the program to the machine: screen, keyboard, clock,
// firmware, ports and the flash bus. Files and memory come from the standard
// library. The virtual board (src/board) implements it; nothing else in the
// program includes board headers.
#include <cstdint>
#include <span>
#include <string_view>

// Registers handed to and returned by a firmware service.
struct FirmwareRegs {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
    uint32_t esi = 0;
    uint32_t edi = 0;
    uint16_t es = 0;
    bool carry = false;
};

// Attaches the process to its machine; called once, first thing in main.
// A machine that cannot be had ends the process.
void platform_attach();

// Bus cycles at 32-bit physical addresses.
uint8_t bus_read8(uint32_t phys);
void bus_write8(uint32_t phys, uint8_t value);

// I/O ports.
uint8_t port_in8(uint16_t port);
uint16_t port_in16(uint16_t port);
uint32_t port_in32(uint16_t port);
void port_out8(uint16_t port, uint8_t value);
void port_out16(uint16_t port, uint16_t value);
void port_out32(uint16_t port, uint32_t value);

// Processor state.
void cpu_interrupts_off();
void cpu_interrupts_on();
uint32_t cpu_read_cr0();
// Loads the descriptor-table register from its 6-byte image (limit, base)
// and ES from the descriptor at `selector` of `table`, the way a switch into
// protected mode and back does; bus cycles above 1 MB work from then on.
void cpu_load_flat_segment(std::span<const uint8_t, 6> gdtr_image, std::span<const uint8_t> table, uint16_t selector);
// Reloads ES with its real-mode value; the flat window closes.
void cpu_restore_segment();

// Firmware calls.
void fw_far_call(uint16_t segment, uint16_t offset);  // routine in the running BIOS
void fw_call_code(std::span<const uint8_t> code);     // routine held in a program-owned area
void fw_int10(FirmwareRegs& regs);
void fw_int15(FirmwareRegs& regs);
// An 8-bit write to an I/O port with the registers an SMI handler reads;
// returns AL as the handler (if any) leaves it.
uint8_t fw_smi_port_write(uint16_t port, uint8_t value, const FirmwareRegs& regs);

// Real-mode memory below 1 MB (linear address).
uint8_t real_memory_read8(uint32_t linear);

// Text screen: 4000 bytes of cells at segment B800h or B000h.
std::span<uint8_t, 4000> video_memory(uint16_t segment);
void screen_clear();
void screen_gotoxy(int column, int row);  // counted from 1, as the text library does

// Standard output text, shown at the hardware cursor.
void stdout_write(std::string_view text);
// One line on standard error, beside the screen: why the command line was refused.
void stderr_line(std::string_view text);

// A key without echo: 0 and a second code for extended keys; 27 for ESC.
int key_read();

// Clock and process number.
uint32_t clock_seconds();    // calendar seconds since 1970
uint8_t clock_hundredths();  // hundredths of the current second
uint16_t process_number();

// True when `path` names a file the machine keeps for itself (a virtual
// board's chip, CMOS and records); the program never writes one, nor
// programs the chip from one.
bool platform_owns_file(const char* path);

// Ends the process with `code`; the machine keeps its state.
[[noreturn]] void end_process(int code);
