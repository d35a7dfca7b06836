// Drives the board through the platform calls, one step per argument:
//   r:ADDR  w:ADDR:V  rm:LINEAR  in:PORT  in32:PORT  out:PORT:V  out32:PORT:V
//   cli  sti  flat[:SEL]  flatdesc:16HEX  unflat  call:SEG:OFF  code:HEX
//   hook:open|close  we  int15:AX:CX  smi:PORT:V:EBX:ESI  wait:NS  cr0
//   toggles:N  uip  exit:N
// Numbers are hexadecimal but for wait, toggles and exit. Each step that
// reads something prints one line.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/virtual_clock.h"
#include "machine/platform.h"

namespace {

// These are the descriptor bytes handed to cpu_load_flat_segment; flat loads selector 18h by
// default and flatdesc overwrites the eight bytes at offset 18h, so a change lasts for the rest of
// the run.
std::array<uint8_t, 32> descriptor_table = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x9B, 0x00, 0x00,
    0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x93, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x93, 0x8F, 0x00,
};
std::array<uint8_t, 6> gdtr_image = {0x20, 0x00, 0, 0, 0, 0};

// Splits a step at every colon, so "w:FFFC5555:AA" gives w, FFFC5555 and AA, a step with no colon
// gives one field, and two colons in a row give an empty field.
std::vector<std::string> fields(const std::string& step) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t colon = step.find(':', start);
        out.push_back(step.substr(start, colon - start));
        if (colon == std::string::npos) return out;
        start = colon + 1;
    }
}

uint32_t hex(const std::string& text) { return static_cast<uint32_t>(std::stoul(text, nullptr, 16)); }

std::vector<uint8_t> hex_bytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    // Reads two hex digits per byte; a single trailing digit is dropped.
    for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(hex(text.substr(i, 2))));
    return bytes;
}

// Reads a little-endian 16-bit value from real-mode memory at a linear address.
uint16_t real16(uint32_t linear) {
    return static_cast<uint16_t>(real_memory_read8(linear) | real_memory_read8(linear + 1) << 8);
}

// The hook record's routine (open or close), called as the program would.
void call_hook(bool open) {
    const std::string signature = "VORN_FLASH";
    // Scans F0000h to FFFEFh at even addresses for the signature and uses the first match.
    for (uint32_t at = 0xF0000; at < 0xFFFF0; at += 2) {
        bool match = true;
        for (size_t i = 0; i < signature.size() && match; ++i)
            match = real_memory_read8(at + i) == uint8_t(signature[i]);
        if (!match) continue;
        // The record keeps its version at +16 and two routine entries, each an offset, a segment
        // and a length: the close entry at +18 and the open entry at +24.
        const uint16_t version = real16(at + 16);
        const uint32_t field = open ? at + 24 : at + 18;
        const uint16_t offset = real16(field), segment = real16(field + 2), length = real16(field + 4);
        // Version 0201h routines are entered where they lie; a routine of any other version is
        // copied and run from the copy.
        if (version == 0x0201) {
            fw_far_call(segment, offset);
            return;
        }
        // Because the buffer is filled with CBh (far return), a short copy still ends in a return;
        // lengths above 1024 bytes are cut off.
        std::vector<uint8_t> copy(1024, 0xCB);
        for (uint16_t i = 0; i < length && i < copy.size(); ++i)
            copy[i] = real_memory_read8((uint32_t{segment} << 4) + offset + i);
        fw_call_code(copy);
        return;
    }
    // When no record is found this prints a line, so a test sees it in its output.
    std::puts("no hook");
}

void step(const std::string& text) {
    const auto f = fields(text);
    const std::string& op = f[0];
    if (op == "r") {
        std::printf("%02X\n", bus_read8(hex(f[1])));
    } else if (op == "w") {
        bus_write8(hex(f[1]), static_cast<uint8_t>(hex(f[2])));
    } else if (op == "rm") {
        std::printf("%02X\n", real_memory_read8(hex(f[1])));
    } else if (op == "in") {
        std::printf("%02X\n", port_in8(static_cast<uint16_t>(hex(f[1]))));
    } else if (op == "in32") {
        std::printf("%08X\n", port_in32(static_cast<uint16_t>(hex(f[1]))));
    } else if (op == "out") {
        port_out8(static_cast<uint16_t>(hex(f[1])), static_cast<uint8_t>(hex(f[2])));
    } else if (op == "out32") {
        port_out32(static_cast<uint16_t>(hex(f[1])), hex(f[2]));
    } else if (op == "cli") {
        cpu_interrupts_off();
    } else if (op == "sti") {
        cpu_interrupts_on();
    } else if (op == "flat") {
        // A bare "flat" loads selector 18h, and "flat:8" loads selector 8 from the same table.
        cpu_load_flat_segment(gdtr_image, descriptor_table, static_cast<uint16_t>(f.size() > 1 ? hex(f[1]) : 0x18));
    } else if (op == "flatdesc") {
        const auto bytes = hex_bytes(f[1]);
        std::copy(bytes.begin(), bytes.end(), descriptor_table.begin() + 0x18);
        cpu_load_flat_segment(gdtr_image, descriptor_table, 0x18);
    } else if (op == "unflat") {
        cpu_restore_segment();
    } else if (op == "call") {
        fw_far_call(static_cast<uint16_t>(hex(f[1])), static_cast<uint16_t>(hex(f[2])));
    } else if (op == "code") {
        fw_call_code(hex_bytes(f[1]));
    } else if (op == "hook") {
        call_hook(f[1] == "open");
    } else if (op == "we") {
        std::printf("%d\n", board::machine().chipset.flash_write_enabled() ? 1 : 0);
    } else if (op == "int15") {
        FirmwareRegs regs;
        regs.eax = hex(f[1]);
        regs.ecx = hex(f[2]);
        fw_int15(regs);
        std::printf("%d %04X %04X\n", regs.carry ? 1 : 0, regs.eax & 0xFFFF, regs.ecx & 0xFFFF);
    } else if (op == "smi") {
        FirmwareRegs regs;
        regs.ebx = hex(f[3]);
        regs.esi = hex(f[4]);
        std::printf("%02X\n",
                    fw_smi_port_write(static_cast<uint16_t>(hex(f[1])), static_cast<uint8_t>(hex(f[2])), regs));
    } else if (op == "wait") {
        board::vclock_advance(std::stoull(f[1]));
    } else if (op == "cr0") {
        std::printf("%08X\n", cpu_read_cr0());
    } else if (op == "toggles") {
        // Virtual times at which bit 4 of port 61h changed.
        const int wanted = std::stoi(f[1]);
        uint8_t last = port_in8(0x61) & 0x10;
        for (int seen = 0; seen < wanted;) {
            const uint8_t now = port_in8(0x61) & 0x10;
            if (now != last) {
                // Prints the virtual time of each change of bit 4 until the wanted number of
                // changes has been seen; the loop ends only if the bit keeps changing.
                std::printf("%llu\n", static_cast<unsigned long long>(board::vclock_now_ns()));
                ++seen;
                last = now;
            }
        }
    } else if (op == "uip") {
        // Virtual times at which the update-in-progress flag rose and fell.
        const auto uip = [] {
            port_out8(0x70, 0x0A);
            return (port_in8(0x71) & 0x80) != 0;
        };
        // The first loop waits out any update already under way, so the rise timed next is the
        // start of a fresh update.
        while (uip()) {
        }
        while (!uip()) {
        }
        std::printf("%llu\n", static_cast<unsigned long long>(board::vclock_now_ns()));
        while (uip()) {
        }
        std::printf("%llu\n", static_cast<unsigned long long>(board::vclock_now_ns()));
    } else if (op == "exit") {
        // The flush comes before end_process so that every printed line is written out before the
        // process ends.
        std::fflush(stdout);
        end_process(std::stoi(f[1]));
    } else {
        std::fprintf(stderr, "rig: unknown step %s\n", text.c_str());
        // Unknown steps end the run with code 2, which differs from the board-fault code 120 that
        // the tests check.
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Attaching comes first; a bad board.ini is reported as a board fault here, before any step
    // runs.
    platform_attach();
    for (int i = 1; i < argc; ++i) step(argv[i]);
    std::fflush(stdout);
    end_process(0);
}
