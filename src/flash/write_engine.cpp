#include "flash/write_engine.h"

#include <algorithm>
#include <cstdio>

#include "console/console.h"
#include "driver/run_state.h"
#include "flash/chip_parts.h"
#include "flash/flash.h"
#include "machine/flash_bus.h"
#include "machine/platform.h"

uint16_t source_is_buffer = 0;

namespace {

constexpr uint16_t POLLS_PER_DOT = 8;

void seek_region_start(uint32_t offset) {
    // File and chip meet at their tops; the region check keeps this inside the file.
    const uint32_t position = offset + rom_file_size - flash_size;
    std::fseek(rom_file, static_cast<long>(position), SEEK_SET);
}

// One delay per poll and one dot step every eight polls, so a long erase
// shows that it is alive without flooding the row.
void pace_poll(uint16_t& polls, uint16_t& dots) {
    refresh_delay();
    if (polls % POLLS_PER_DOT == 0) {
        con_progress_dot(dots);
        ++dots;
    }
    ++polls;
}

}  // namespace

const char* region_refusal(uint32_t offset, uint32_t length, bool from_buffer, uint16_t no_erase) {
    if (offset > flash_size || length > flash_size - offset) return "Error -- Flash Region Out of Range";
    const ChipPart* part = current_part();
    const uint32_t step = part == nullptr ? 1 : no_erase != 0 ? part->region_step_no_erase : part->region_step;
    if (offset % step != 0 || length % step != 0) return "Error -- Flash Region Not Aligned";
    if (!from_buffer) {
        // File and chip meet at their tops; a smaller file covers only the chip's upper part.
        const uint32_t uncovered = flash_size > rom_file_size ? flash_size - rom_file_size : 0;
        if (rom_file == nullptr || offset < uncovered) return "Error -- Flash Region Outside ROM File";
    }
    return nullptr;
}

void write_flash_region(uint32_t offset, uint32_t length, uint16_t flags, uint16_t no_erase) {
    source_is_buffer = flags & WRITE_FROM_BUFFER;

    const ChipPart* part = current_part();
    if (part == nullptr || part->write == nullptr) {
        con_report_error("Error -- Flash Type Unknown");
        end_flash_work(EXIT_NO_CHIP);
    }
    // Refused before anything is erased, so a bad caller cannot touch bytes it did not name.
    if (const char* refusal = region_refusal(offset, length, source_is_buffer != 0, no_erase)) {
        con_report_error(refusal);
        end_flash_work(EXIT_FILE_SIZE);
    }

    if (!source_is_buffer) seek_region_start(offset);
    con_hide_cursor();
    const uint16_t code = part->write(*part, offset, length, no_erase);
    if (code != 0) end_flash_work(code);
    if (!source_is_buffer) seek_region_start(offset);
    verify_flash_region(offset, length);
    con_show_cursor();
}

uint16_t read_file_chunk(uint16_t count) {
    // A count beyond the buffer would overrun it; it reads as a failed read.
    if (count > WORK_BUFFER_SIZE) return 1;
    hook_close();
    const size_t got = std::fread(work_buffer, 1, count, rom_file);
    hook_open();
    return got < count ? 1 : 0;
}

uint16_t read_file_into(uint8_t* destination, uint32_t length) {
    for (uint32_t p = 0; p < length; p += WORK_BUFFER_SIZE) {
        const uint32_t chunk = std::min(WORK_BUFFER_SIZE, length - p);
        if (std::fread(work_buffer, 1, chunk, rom_file) < chunk) return report_short_read();
        std::copy_n(work_buffer, chunk, destination + p);
    }
    return 0;
}

void wait_erase_done(uint32_t phys) {
    uint16_t polls = 0;
    uint16_t dots = 0;
    for (;;) {
        pace_poll(polls, dots);
        const uint16_t pair = flash_read_pair(phys);
        if (((pair ^ (pair >> 8)) & 0x40) == 0) return;
    }
}

void wait_fwh_status(uint8_t mask) {
    uint16_t polls = 0;
    uint16_t dots = 0;
    for (;;) {
        pace_poll(polls, dots);
        if (fwh_read_status() & mask) return;
    }
}

void show_programming_label() { con_put_text(ATTR_NORMAL, "Programming   -- "); }

uint16_t report_short_read() {
    con_put_text(ATTR_NORMAL, "File Reading in Failure");
    con_newline();
    return EXIT_FILE_READ;
}

void end_flash_work(uint16_t code) {
    remote_lockout_set(0);
    con_sync_cursor();
    end_process(code);
}
