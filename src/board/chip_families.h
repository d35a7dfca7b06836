/*
 * Declares the four factories behind the chip families. Each one builds a different command state
 * machine over the given array, knobs and observer. It hands the result back as a FlashChip owned
 * by the caller, so code past construction sees only that interface's reads, writes, register
 * cycles and plain reads.
 */
#pragma once
// One command state machine per family; make_flash_chip picks by the part.
#include <memory>
#include <span>

#include "board/flash_chip.h"
#include "board/part_table.h"

namespace board {

std::unique_ptr<FlashChip> make_page_write_chip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs,
                                                ChipObserver& observer);
std::unique_ptr<FlashChip> make_jedec_chip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs,
                                           ChipObserver& observer);
std::unique_ptr<FlashChip> make_fwh_chip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs,
                                         ChipObserver& observer);
std::unique_ptr<FlashChip> make_sst28_chip(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs,
                                           ChipObserver& observer);

}  // namespace board
