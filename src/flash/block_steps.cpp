/*
 * Helpers the block families run for each block, between their own hook_open and a close through
 * stop_block_write or hook_close. prepare_partial_block runs before the erase and builds a partly
 * covered block's new contents in memory; program_block runs after it and writes that copy, or for
 * a whole block the source directly. The source is either work_buffer, indexed by distance from
 * the region's offset modulo its size, or rom_file read straight on, so blocks must be handled in
 * ascending order.
 */
#include "flash/block_steps.h"

#include <algorithm>
#include <new>

#include "driver/run_state.h"
#include "flash/flash.h"
#include "flash/write_engine.h"
#include "machine/flash_bus.h"

std::unique_ptr<uint8_t[]> allocate_outside_bracket(uint32_t size) {
    hook_close();
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    hook_open();
    return buffer;
}

void release_outside_bracket(std::unique_ptr<uint8_t[]>& buffer) {
    hook_close();
    buffer.reset();
    hook_open();
}

uint16_t stop_block_write(uint16_t code) {
    hook_close();
    return code;
}

uint16_t report_no_memory() {
    con_put_text(ATTR_NORMAL, "Memory is not enough.");
    con_newline();
    return EXIT_NO_MEMORY;
}

uint16_t prepare_partial_block(Block block, uint32_t a, uint32_t offset, uint32_t end,
                               std::unique_ptr<uint8_t[]>& buffer) {
    // A block the region covers from its start to its end needs no copy: program_block then takes
    // its bytes straight from the source.
    if (end >= block.end && a <= block.start) return 0;
    const uint32_t size = block.end - block.start;
    buffer = allocate_outside_bracket(size);
    if (!buffer) return report_no_memory();
    flash_read(buffer.get(), flash_size, block.start, size);

    const uint32_t covered_end = std::min(block.end, end);
    // Example: block 0x10000–0x20000 with a = 0x18000 and end = 0x30000 overlays 0x8000 bytes at
    // buffer offset 0x8000, keeping the lower half as read from the chip.
    uint8_t* covered = buffer.get() + (a - block.start);
    if (!source_is_buffer) {
        hook_close();
        const uint16_t code = read_file_into(covered, covered_end - a);
        hook_open();
        return code;
    }
    for (uint32_t i = a; i < covered_end; ++i) covered[i - a] = work_buffer[(i - offset) % WORK_BUFFER_SIZE];
    return 0;
}

ConPosition show_erase_label(ConPosition start) {
    console_go(start);
    con_clear_row(start.row);
    con_clear_row(static_cast<int16_t>(start.row + 1));
    con_put_text(ATTR_NORMAL, "Block Erasing -- ");
    return console_here();
}

void program_block_byte(BlockCommands commands, uint32_t at, uint8_t value) {
    switch (commands) {
    case BlockCommands::jedec: jedec_program_byte(flash_size, at, value); break;
    case BlockCommands::jedec_256k: jedec_program_byte_256k(at, value); break;
    case BlockCommands::fwh: fwh_program_byte(flash_size, at, value); break;
    }
}

uint16_t program_block(Block block, uint32_t offset, std::unique_ptr<uint8_t[]>& rebuilt, BlockCommands commands) {
    show_programming_label();
    for (uint32_t i = block.start; i < block.end; ++i) {
        con_show_address(i);
        uint8_t value = 0;
        if (rebuilt != nullptr) {
            value = rebuilt[i - block.start];
        } else if (source_is_buffer) {
            value = work_buffer[(i - offset) % WORK_BUFFER_SIZE];
        } else {
            // Refills work_buffer each time the offset within the block reaches a multiple of its
            // size; the last piece is cut short at the block's end.
            const uint32_t within = (i - block.start) % WORK_BUFFER_SIZE;
            if (within == 0) {
                const uint32_t chunk = std::min(WORK_BUFFER_SIZE, block.end - i);
                if (read_file_chunk(static_cast<uint16_t>(chunk)) != 0) return report_short_read();
            }
            value = work_buffer[within];
        }
        if (value != 0xFF) program_block_byte(commands, i, value);
    }
    if (rebuilt) release_outside_bracket(rebuilt);
    return 0;
}
