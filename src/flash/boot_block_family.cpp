#include <array>

#include "console/console.h"
#include "flash/block_steps.h"
#include "flash/console_place.h"
#include "flash/flash.h"
#include "flash/flash_families.h"
#include "machine/chip_address.h"
#include "machine/flash_bus.h"

namespace {

// Upper ends of the blocks, bottom up.
constexpr std::array<uint32_t, 5> LAYOUT_A{0x20000, 0x38000, 0x3A000, 0x3C000, 0x40000};
constexpr std::array<uint32_t, 7> LAYOUT_B{0x10000, 0x20000, 0x30000, 0x38000, 0x3A000, 0x3C000, 0x40000};

constexpr uint32_t MAIN_BLOCK_96K = 0x20000;  // the AT49F002T keeps its parameter blocks across its erase
constexpr uint32_t PARAMETER_BLOCKS = 0x38000;
constexpr uint32_t PARAMETER_SIZE = 0x4000;

template <size_t N>
Block block_in(const std::array<uint32_t, N>& ends, uint32_t a) {
    uint32_t start = 0;
    for (uint32_t end : ends) {
        if (a < end) return Block{start, end};
        start = end;
    }
    return Block{ends[N - 2], ends[N - 1]};
}

void program_back_parameter_blocks(const uint8_t* saved) {
    con_put_text(ATTR_NORMAL, "Programming   -- ");
    for (uint32_t i = 0; i < PARAMETER_SIZE; ++i) {
        con_show_address(PARAMETER_BLOCKS + i);
        if (saved[i] != 0xFF) jedec_program_byte(flash_size, PARAMETER_BLOCKS + i, saved[i]);
    }
}

}  // namespace

uint16_t write_boot_block_family(uint32_t offset, uint32_t length, uint16_t) {
    const bool layout_b = chip_type == 0x22;
    const bool preserve = chip_type == 0x21 && chip_variant == 0;
    const BlockCommands commands = layout_b ? BlockCommands::jedec_256k : BlockCommands::jedec;
    const uint32_t end = offset + length;

    hook_open();
    const ConPosition start = console_here();
    bool program_back_row_used = false;
    for (uint32_t a = offset; a < end;) {
        const Block block = layout_b ? block_in(LAYOUT_B, a) : block_in(LAYOUT_A, a);

        std::unique_ptr<uint8_t[]> saved;
        if (preserve && block.start == MAIN_BLOCK_96K) {
            saved = allocate_outside_bracket(PARAMETER_SIZE);
            if (!saved) return stop_block_write(report_no_memory());
            flash_read(saved.get(), flash_size, PARAMETER_BLOCKS, PARAMETER_SIZE);
        }
        std::unique_ptr<uint8_t[]> rebuilt;
        if (const uint16_t code = prepare_partial_block(block, a, offset, end, rebuilt)) return stop_block_write(code);

        // A program-back line below the block's two rows would otherwise stay
        // behind and show through the lines that follow.
        if (program_back_row_used) con_clear_row(static_cast<int16_t>(start.row + 2));
        program_back_row_used = false;
        const ConPosition after_label = show_erase_label(start);
        if (layout_b)
            jedec_sector_erase_256k(block.start);
        else
            jedec_sector_erase(flash_size, block.start);
        wait_erase_done(chip_address(flash_size, block.start));
        console_go(after_label);
        con_put_text(ATTR_BRIGHT, "Done    ");
        con_newline();
        if (const uint16_t code = program_block(block, offset, rebuilt, commands)) {
            // The erase has taken the parameter blocks already; a short file must
            // not lose them as well. The short-read line left the console on a fresh row.
            if (saved) {
                program_back_parameter_blocks(saved.get());
                con_newline();
            }
            return stop_block_write(code);
        }

        if (saved) {
            con_newline();
            program_back_parameter_blocks(saved.get());
            release_outside_bracket(saved);
            program_back_row_used = true;
        }
        a = block.end;
        con_newline();
    }
    hook_close();
    return 0;
}
