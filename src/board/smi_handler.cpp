/*
 * Collects a DMI block sent one double word at a time through SMI commands, then files it into the
 * chip's combined DMI/ESCD area. SMI_BLOCK_DWORD stores EBX's four bytes at ESI's offset from
 * SMI_BLOCK_BASE and marks them received. SMI_BLOCK_END checks the gathered block, passes it to
 * file_dmi_block, and clears the state for the next block. file_dmi_block spreads the block over
 * 256-byte pages, 248 data bytes each, in the first run of pages free of ESCD pages.
 */
#include "board/smi_handler.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "board/firmware_layout.h"
#include "board/hex_text.h"

namespace board {

namespace {

// Page byte 0 is its kind and byte 1 its data length; byte 4 of the first page holds the page
// count; data starts at 8.
constexpr uint32_t PAGE_SIZE = 256;
constexpr uint32_t PAGE_DATA_START = 8;
constexpr uint32_t PAGE_DATA = PAGE_SIZE - PAGE_DATA_START;
constexpr uint8_t PAGE_ESCD = 3;
constexpr uint8_t PAGE_DMI = 4;
// Header and end entry of the smallest (empty) block.
constexpr uint32_t SMALLEST_BLOCK = 12;

}  // namespace

uint8_t SmiHandler::command(uint8_t value, const FirmwareRegs& regs, std::span<uint8_t> chip, std::string& note) {
    if (value == SMI_BLOCK_END) {
        return end_block(chip, note);
    }
    if (value != SMI_BLOCK_DWORD) {
        // Any other value comes back unchanged.
        return value;
    }
    // An ESI below the base wraps to a large offset and is caught by the same test; DMI_BLOCK_SIZE
    // - 4 is the last offset allowed.
    const uint32_t offset = regs.esi - SMI_BLOCK_BASE;
    if (offset > DMI_BLOCK_SIZE - 4) {
        // Only noted here; the whole block is refused at SMI_BLOCK_END.
        outside_ = true;
        return value;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        // Low byte of EBX first.
        block_[offset + i] = static_cast<uint8_t>(regs.ebx >> (8 * i));
        received_.set(offset + i);
    }
    return value;
}

bool SmiHandler::all_received(uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i) {
        if (!received_[i]) return false;
    }
    return true;
}

uint8_t SmiHandler::end_block(std::span<uint8_t> chip, std::string& note) {
    // Used length, low byte first, at bytes 4-5; it is read before any check, but used only after
    // the signature passes.
    const uint32_t used = block_[4] | block_[5] << 8;
    uint8_t result = 0;
    if (outside_) {
        result = SMI_BAD_LENGTH;
        note = "SMI: DMI block refused, a double word lay outside the block";
    } else if (!received_[0] || !received_[3] || !std::equal(block_.begin(), block_.begin() + 4, "ADFD")) {
        result = SMI_NO_SIGNATURE;
        note = "SMI: DMI block refused, no ADFD signature";
    } else if (used < SMALLEST_BLOCK || used > DMI_BLOCK_SIZE) {
        result = SMI_BAD_LENGTH;
        note = "SMI: DMI block refused, used length " + std::to_string(used);
    } else if (!all_received(used)) {
        result = SMI_BAD_LENGTH;
        note = "SMI: DMI block refused, fewer bytes sent than its used length " + std::to_string(used);
    } else if (std::accumulate(block_.begin(), block_.begin() + used, 0u) % 256 != 0) {
        result = SMI_BAD_CHECKSUM;
        note = "SMI: DMI block refused, bad checksum";
    } else {
        result = file_dmi_block(chip, std::span<const uint8_t>(block_).first(used), note);
    }
    // Cleared after every outcome, so a refused block leaves nothing behind for the next.
    block_.fill(0);
    received_.reset();
    outside_ = false;
    return result;
}

uint8_t file_dmi_block(std::span<uint8_t> chip, std::span<const uint8_t> block, std::string& note) {
    const auto area = find_combined_area(chip);
    if (!area) {
        note = "SMI: DMI block refused, the image has no combined DMI/ESCD area";
        return SMI_DOES_NOT_FIT;
    }
    // Rounded down, so a partial page at the area's end is never used.
    const uint32_t pages = area->length / PAGE_SIZE;
    const auto page = [&](uint32_t i) { return chip.subspan(area->offset + i * PAGE_SIZE, PAGE_SIZE); };
    // Rounded up: 600 bytes need 3 pages (248, 248 and 104).
    const auto needed = static_cast<uint32_t>((block.size() + PAGE_DATA - 1) / PAGE_DATA);
    // The first run of pages long enough that holds no ESCD page.
    uint32_t run_start = 0, run_length = 0;
    // An ESCD page restarts the run after itself. Example: pages 0-1 free, page 2 ESCD, pages 3-5
    // free, 3 needed: the run starts at 3.
    for (uint32_t i = 0; i < pages && run_length < needed; ++i) {
        if (page(i)[0] == PAGE_ESCD) {
            run_start = i + 1;
            run_length = 0;
        } else {
            ++run_length;
        }
    }
    if (run_length < needed) {
        note = "SMI: DMI block of " + std::to_string(block.size()) + " bytes refused, the combined area has no " +
            std::to_string(needed) + " free pages in a row";
        return SMI_DOES_NOT_FIT;
    }
    for (uint32_t i = 0; i < pages; ++i) {
        // Old DMI pages outside the chosen run are erased to FFh, so only one copy of the block
        // stays.
        if (page(i)[0] == PAGE_DMI && (i < run_start || i >= run_start + needed)) {
            std::ranges::fill(page(i), 0xFF);
        }
    }
    for (uint32_t k = 0; k < needed; ++k) {
        const auto target = page(run_start + k);
        // The last page takes what is left, such as 104 bytes in the 600-byte example.
        const auto data = block.subspan(k * PAGE_DATA, std::min<size_t>(PAGE_DATA, block.size() - k * PAGE_DATA));
        std::ranges::fill(target, 0xFF);
        target[0] = PAGE_DMI;
        target[1] = static_cast<uint8_t>(data.size());
        if (k == 0) target[4] = static_cast<uint8_t>(needed);
        std::ranges::copy(data, target.begin() + PAGE_DATA_START);
    }
    note = "SMI: DMI block of " + std::to_string(block.size()) + " bytes filed into " + std::to_string(needed) +
        " pages at chip offset " + hex(area->offset + run_start * PAGE_SIZE);
    return SMI_FILED;
}

}  // namespace board
