#include <span>

#include "console/console.h"
#include "flash/block_steps.h"
#include "flash/flash.h"
#include "flash/flash_families.h"
#include "flash/write_engine.h"
#include "machine/chip_address.h"
#include "machine/flash_bus.h"

namespace {

// The part that keeps its parameter blocks across the erase of the block below them.
struct ParameterBlocks {
    uint32_t below;  // where the erased block starts
    uint32_t start;
    uint32_t size;
};

// The block holding a, by the part's block ends; past the last end, the top block.
Block block_in(std::span<const uint32_t> ends, uint32_t a) {
    uint32_t start = 0;
    for (uint32_t end : ends) {
        if (a < end) return Block{start, end};
        start = end;
    }
    return Block{ends[ends.size() - 2], ends[ends.size() - 1]};
}

// The two parameter blocks sit right above the main block they are kept across.
ParameterBlocks parameter_blocks(std::span<const uint32_t> ends) {
    return ParameterBlocks{ends[0], ends[1], ends[3] - ends[1]};
}

void program_back_parameter_blocks(ParameterBlocks blocks, const uint8_t* saved) {
    show_programming_label();
    for (uint32_t i = 0; i < blocks.size; ++i) {
        con_show_address(blocks.start + i);
        if (saved[i] != 0xFF) jedec_program_byte(flash_size, blocks.start + i, saved[i]);
    }
}

}  // namespace

uint16_t write_boot_block_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t) {
    const bool window_256k = (part.flags & PART_WINDOW_256K) != 0;
    const bool preserve = (part.flags & PART_KEEPS_PARAMETERS) != 0;
    const ParameterBlocks parameters = preserve ? parameter_blocks(part.blocks) : ParameterBlocks{};
    const BlockCommands commands = window_256k ? BlockCommands::jedec_256k : BlockCommands::jedec;
    const uint32_t end = offset + length;

    hook_open();
    const ConPosition start = console_here();
    bool program_back_row_used = false;
    for (uint32_t a = offset; a < end;) {
        const Block block = block_in(part.blocks, a);

        std::unique_ptr<uint8_t[]> saved;
        if (preserve && block.start == parameters.below) {
            saved = allocate_outside_bracket(parameters.size);
            if (!saved) return stop_block_write(report_no_memory());
            flash_read(saved.get(), flash_size, parameters.start, parameters.size);
        }
        std::unique_ptr<uint8_t[]> rebuilt;
        if (const uint16_t code = prepare_partial_block(block, a, offset, end, rebuilt)) return stop_block_write(code);

        // A program-back line below the block's two rows would otherwise stay
        // behind and show through the lines that follow.
        if (program_back_row_used) con_clear_row(static_cast<int16_t>(start.row + 2));
        program_back_row_used = false;
        const ConPosition after_label = show_erase_label(start);
        if (window_256k) jedec_sector_erase_256k(block.start);
        else jedec_sector_erase(flash_size, block.start);
        wait_erase_done(chip_address(flash_size, block.start));
        console_go(after_label);
        con_put_text(ATTR_BRIGHT, "Done    ");
        con_newline();
        if (const uint16_t code = program_block(block, offset, rebuilt, commands)) {
            // The erase has taken the parameter blocks already; a short file must
            // not lose them as well. The short-read line left the console on a fresh row.
            if (saved) {
                program_back_parameter_blocks(parameters, saved.get());
                con_newline();
            }
            return stop_block_write(code);
        }

        if (saved) {
            con_newline();
            program_back_parameter_blocks(parameters, saved.get());
            release_outside_bracket(saved);
            program_back_row_used = true;
        }
        a = block.end;
        con_newline();
    }
    hook_close();
    return 0;
}
