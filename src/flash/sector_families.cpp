// The sector-erase families: every sector of the region erased behind one
// label, then every byte programmed. The JEDEC parts come in two forms that
// differ in when the reset goes out and in the lock registers some parts
// power up with; the SST28 part works under software data protection.
#include "console/console.h"
#include "flash/flash_families.h"
#include "flash/stream_steps.h"
#include "flash/write_engine.h"
#include "machine/flash_bus.h"

namespace {

constexpr uint16_t LOCK_REGISTERS = 8;

void clear_lock_registers(LockRegisters lock) {
    switch (lock) {
    case LockRegisters::lpc_32k: lpc_unlock_32k(LOCK_REGISTERS); break;
    case LockRegisters::lpc_64k: lpc_unlock_64k(LOCK_REGISTERS); break;
    case LockRegisters::none: break;
    }
}

uint16_t finish_stream(uint16_t code) {
    if (code != 0) return code;
    con_newline();
    return 0;
}

}  // namespace

uint16_t write_sector_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t no_erase) {
    const uint32_t end = offset + length;
    hook_open();
    if (no_erase == 0) stream_erase(offset, end, part.step, StreamCommands::jedec);
    show_programming_label();
    jedec_reset();
    const uint16_t code = stream_program(offset, end, StreamCommands::jedec);
    hook_close();
    return finish_stream(code);
}

uint16_t write_sector_family_b(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t no_erase) {
    const uint32_t end = offset + length;
    hook_open();
    clear_lock_registers(part.lock);
    jedec_reset();
    if (no_erase == 0) stream_erase(offset, end, part.step, StreamCommands::jedec);
    show_programming_label();
    const uint16_t code = stream_program(offset, end, StreamCommands::jedec);
    hook_close();
    return finish_stream(code);
}

uint16_t write_sst28_family(const ChipPart& part, uint32_t offset, uint32_t length, uint16_t no_erase) {
    const uint32_t end = offset + length;
    hook_open();
    sst28_reset();
    sst28_unprotect();
    if (no_erase == 0) stream_erase(offset, end, part.step, StreamCommands::sst28);
    show_programming_label();
    const uint16_t code = stream_program(offset, end, StreamCommands::sst28);
    // The part goes back under protection even when a short read stopped the work.
    sst28_protect();
    sst28_reset();
    refresh_delay();
    hook_close();
    return finish_stream(code);
}
