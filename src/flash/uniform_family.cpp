/*
 * Writes a uniform-sector JEDEC part one whole sector at a time. prepare_partial_block gets the
 * sector and the region's bounds, the sector is erased with its own Done line, then program_block
 * writes it. Any nonzero code leaves through stop_block_write.
 */
#include "console/console.h"
#include "flash/block_steps.h"
#include "flash/flash.h"
#include "flash/flash_families.h"
#include "flash/write_engine.h"
#include "machine/chip_address.h"
#include "machine/flash_bus.h"

uint16_t write_uniform_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t) {
    // With step 4096 the mask clears the low 12 bits, so address 5123h lies in the sector from
    // 5000h to 6000h.
    const uint32_t sector_mask = ~(part.step - 1);
    const uint32_t end = offset + length;
    hook_open();
    jedec_reset();
    const ConPosition start = console_here();

    for (uint32_t a = offset; a < end;) {
        const Block block{a & sector_mask, (a & sector_mask) + part.step};
        std::unique_ptr<uint8_t[]> rebuilt;
        if (const uint16_t code = prepare_partial_block(block, a, offset, end, rebuilt)) return stop_block_write(code);

        const ConPosition after_label = show_erase_label(start);
        con_put_text(ATTR_BRIGHT, "        ");
        console_go(after_label);
        jedec_sector_erase(flash_size, block.start);
        wait_erase_done(chip_address(flash_size, block.start));
        console_go(after_label);
        con_put_text(ATTR_BRIGHT, "Done            ");
        con_newline();

        if (const uint16_t code = program_block(block, offset, rebuilt, BlockCommands::jedec))
            return stop_block_write(code);
        a = block.end;
        con_newline();
    }
    hook_close();
    return 0;
}
