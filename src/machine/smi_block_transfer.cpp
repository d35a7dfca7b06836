/*
 * Hands a block to an SMI handler one double word at a time through the SMI command port found at
 * start-up. It then repeats an end command until the handler reports done.
 */
#include <cstdint>
#include <span>

#include "image/le_fields.h"
#include "machine/platform.h"
#include "machine/startup.h"

namespace {

constexpr uint8_t SMI_BLOCK_DWORD = 0xC4;
constexpr uint8_t SMI_BLOCK_END = 0xC5;
constexpr uint8_t SMI_DONE = 0x80;
constexpr uint32_t RECEIVE_BASE = 0x00040000;
constexpr uint32_t LENGTH_FIELD = 4;
constexpr uint16_t LONGEST_BLOCK = 0xFFFC;

}  // namespace

uint16_t smi_block_transfer(std::span<const uint8_t> block) {
    if (block.size() < LENGTH_FIELD + 2) {
        return 1;
    }
    const uint16_t length = le16(block, LENGTH_FIELD);
    // The length rounds up to whole double words: a length of 10 gives 3, so 12 bytes must exist;
    // capping at FFFCh keeps 4 × dwords at most FFFCh.
    const auto dwords = static_cast<uint16_t>((length + 3) / 4);
    if (length == 0 || length > LONGEST_BLOCK || 4u * dwords > block.size()) {
        return 1;
    }
    FirmwareRegs regs;
    for (uint16_t i = 0; i < dwords; ++i) {
        const uint8_t* value = block.data() + 4u * i;
        // Each call passes the value in EBX, its receive address (40000h + 4i) in ESI, and in ECX
        // the count still to send, falling from dwords to 1.
        regs.ebx = le32(block, 4u * i);
        regs.esi = RECEIVE_BASE + 4u * i;
        // ES:DI points at the double word; the host address stands in for it.
        regs.es = 0;
        regs.edi = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
        regs.ecx = static_cast<uint32_t>(dwords - i);
        fw_smi_port_write(smi_command_port, SMI_BLOCK_DWORD, regs);
    }
    // Polls with the registers left from the last double word until the returned AL has bit 7 set;
    // this loop has no limit.
    while ((fw_smi_port_write(smi_command_port, SMI_BLOCK_END, regs) & SMI_DONE) == 0) {
    }
    return 0;
}
