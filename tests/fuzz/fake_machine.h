#pragma once
// The machine the fuzz targets run the program on: the board's own chip
// models and SMI handler behind the platform calls, a fixed running BIOS,
// and an end of the process that returns to the target instead of exiting.
#include <cstdint>
#include <span>
#include <string>

#include "board/flash_chip.h"

namespace fuzz {

// What end_process throws: the run is over with `code`.
struct ProcessEnded {
    int code;
};

// Starts a run: no chip, a blank screen, empty standard output; the
// running BIOS stays.
void machine_new_run();

// The flash part answering on the bus, holding `array` (the part's size,
// written in place).
void machine_install_chip(const board::PartInfo& part, std::span<uint8_t> array);

// The 128 KB the running BIOS shows at E0000h-FFFFFh.
void machine_set_running_bios(std::span<const uint8_t> bios);

// Everything written to standard output since the run started.
const std::string& machine_stdout();

}  // namespace fuzz
