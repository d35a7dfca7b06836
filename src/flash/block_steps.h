#pragma once
// The block layout shared by the boot-block, firmware-hub and uniform-sector
// families: one block at a time, a partly covered block rebuilt in memory so
// the bytes outside the region survive its erase.
#include <cstdint>
#include <memory>

#include "console/console.h"

struct Block {
    uint32_t start;
    uint32_t end;
};

enum class BlockCommands : uint8_t { jedec, jedec_256k, fwh };

// Allocates with the flash bracket closed; nullptr when memory is short.
std::unique_ptr<uint8_t[]> allocate_outside_bracket(uint32_t size);
void release_outside_bracket(std::unique_ptr<uint8_t[]>& buffer);

// Closes the bracket the family opened and gives back `code`.
uint16_t stop_block_write(uint16_t code);

// Writes "Memory is not enough." and moves on a line; returns 10.
uint16_t report_no_memory();

// For a block the region covers only in part, fills `buffer` with the block
// as it is to become: the chip's bytes with the region's part from a on laid
// over them; a block covered whole leaves it empty. 0, 10 or 51; the bracket
// is open on entry and on return.
uint16_t prepare_partial_block(Block block, uint32_t a, uint32_t offset, uint32_t end,
                               std::unique_ptr<uint8_t[]>& buffer);

// Goes to `start`, blanks its row and the next and writes the erase label;
// returns the position behind the label.
ConPosition show_erase_label(ConPosition start);

// Writes the programming label and programs every byte of the block that is
// not FFh, its address shown in place: from `rebuilt` for a partial block,
// else from the source; `rebuilt` is released once the block is done. 0, or
// 51 when the ROM file came up short.
uint16_t program_block(Block block, uint32_t offset, std::unique_ptr<uint8_t[]>& rebuilt, BlockCommands commands);

void program_block_byte(BlockCommands commands, uint32_t at, uint8_t value);
