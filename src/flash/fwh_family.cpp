/*
 * Writes a firmware-hub chip block by block. Every block the region touches is unlocked first;
 * then each block is rebuilt in memory if partly covered, erased, checked through the status
 * register and programmed, its progress shown from one remembered console position.
 */
#include "console/console.h"
#include "flash/block_steps.h"
#include "flash/flash.h"
#include "flash/flash_families.h"
#include "flash/write_engine.h"
#include "machine/flash_bus.h"
#include "machine/flash_commands.h"

// The first matching test wins: a sequence error sets both error bits.
const char* fwh_erase_status_text(uint8_t status) {
    constexpr uint8_t sequence_error = FWH_STATUS_ERASE_ERROR | FWH_STATUS_PROGRAM_ERROR;
    // Locked and Vpp states outrank the error bits; a status with none of these four bits set
    // counts as success.
    if (status & FWH_STATUS_BLOCK_LOCKED) return "Device Write protected";
    if (status & FWH_STATUS_VPP_LOW) return "Vpp Range Error ";
    if ((status & sequence_error) == sequence_error) return "Command Sequence Error";
    if (status & FWH_STATUS_ERASE_ERROR) return "Block Erase Error";
    return nullptr;
}

uint16_t write_fwh_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t) {
    // The step must be a power of two: 64 KB gives mask 0xFFFF0000, so a = 0x12345 lies in the
    // block at 0x10000.
    const uint32_t block_mask = ~(part.step - 1);
    const uint32_t end = offset + length;
    hook_open();
    for (uint32_t a = offset; a < end;) {
        const uint32_t s = a & block_mask;
        fwh_unlock_block(flash_size, s);
        a = s + part.step;
    }
    con_newline();
    const ConPosition start = console_here();

    for (uint32_t a = offset; a < end;) {
        const Block block{a & block_mask, (a & block_mask) + part.step};
        std::unique_ptr<uint8_t[]> rebuilt;
        if (const uint16_t code = prepare_partial_block(block, a, offset, end, rebuilt)) return stop_block_write(code);

        const ConPosition after_label = show_erase_label(start);
        // Blanks the field the status text goes into before the erase, then returns to it.
        con_put_text(ATTR_BRIGHT, "        ");
        console_go(after_label);
        fwh_erase_block(flash_size, block.start);
        wait_fwh_status(FWH_STATUS_READY);
        const char* error = fwh_erase_status_text(fwh_read_status());
        console_go(after_label);
        con_put_text(ATTR_BRIGHT, error != nullptr ? error : "Done            ");
        con_newline();
        // An erase error ends the write once its text is shown; later blocks stay untouched.
        if (error != nullptr) return stop_block_write(EXIT_FWH_ERASE);

        if (const uint16_t code = program_block(block, offset, rebuilt, BlockCommands::fwh))
            return stop_block_write(code);
        a = block.end;
        con_newline();
    }
    hook_close();
    return 0;
}
