/*
 * Stands in for the platform layer when a fuzz target runs the program, with one process-wide
 * Machine reached through the_machine(). That Machine holds the flash chip model, the SMI handler,
 * a 128 KB copy of the running BIOS, video cells, CMOS and the captured standard output. Memory
 * reads and writes are routed by address to the chip's array window, its register window, the BIOS
 * copy or fixed values. Ports, CPU and firmware calls answer with fixed or stored values. A target
 * calls machine_new_run, then machine_set_running_bios and machine_install_chip, and end_process
 * throws ProcessEnded back to that target.
 */
#include "fake_machine.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "board/smi_handler.h"
#include "board/virtual_clock.h"
#include "machine/platform.h"

namespace fuzz {

namespace {

// The chip's own window is the top 1 MB of the 4 GB space, from FFF00000h to FFFFFFFFh.
constexpr uint32_t CHIP_WINDOW = 0xFFF00000;
// The register window is FFB00000h up to but not including FFC00000h, as in_register_space checks
// it.
constexpr uint32_t REGISTER_SPACE = 0xFFB00000;
constexpr uint32_t ONE_MB = 0x100000;
constexpr uint32_t BIOS_BASE = 0xE0000;
// 100000h - E0000h = 20000h, so the BIOS copy is 128 KB.
constexpr uint32_t BIOS_SIZE = ONE_MB - BIOS_BASE;
// Ten times the board's cycle: a chip's busy period passes in a few polls, so a
// whole update takes a fraction of the time.
constexpr uint64_t BUS_CYCLE_NS = 5000;
// A read of port 61h waits for the next edge of the refresh bit.
constexpr uint64_t REFRESH_TOGGLE_NS = 15'085;
constexpr uint8_t REFRESH_DETECT = 0x10;
constexpr uint16_t SYSTEM_CONTROL_B = 0x61;
constexpr uint16_t CMOS_INDEX = 0x70;
constexpr uint16_t CMOS_DATA = 0x71;
constexpr uint16_t LOCKOUT_QUERY = 0x2501;
constexpr uint16_t LOCKOUT_SET = 0x2502;
constexpr uint8_t ESC = 27;

// Nothing of the board's run record is wanted here.
struct QuietObserver : board::ChipObserver {
    void chip_operation(board::ChipOperationKind, uint32_t, uint32_t) override {}
};

struct Machine {
    QuietObserver observer;
    std::unique_ptr<board::FlashChip> chip;
    // This is a view of the caller's array, so that array must outlive the run; the chip model and
    // the SMI handler both work on it.
    std::span<uint8_t> array;
    board::SmiHandler smi;
    std::vector<uint8_t> bios = std::vector<uint8_t>(BIOS_SIZE, 0xFF);
    std::array<uint8_t, 4000> video{};
    std::array<uint8_t, 128> cmos{};
    uint8_t cmos_index = 0;
    // machine_new_run leaves this alone, so the bit's phase carries over from one run to the next.
    uint8_t refresh = 0;
    uint16_t lockout = 0;
    std::string out;
};

Machine& the_machine() {
    static Machine machine;
    return machine;
}

// The lower bound is tested first, so the subtraction cannot wrap. FFB12345h gives 12345h and is
// inside; FFC00000h gives exactly ONE_MB and is outside.
bool in_register_space(uint32_t phys) { return phys >= REGISTER_SPACE && phys - REGISTER_SPACE < ONE_MB; }

}  // namespace

void machine_new_run() {
    Machine& m = the_machine();
    // The BIOS copy and the refresh phase are kept, so a BIOS set once stays in place for later
    // runs.
    m.chip.reset();
    m.array = {};
    m.smi = board::SmiHandler{};
    m.video.fill(0);
    m.cmos.fill(0);
    m.cmos_index = 0;
    m.lockout = 0;
    m.out.clear();
}

void machine_install_chip(const board::PartInfo& part, std::span<uint8_t> array) {
    Machine& m = the_machine();
    m.array = array;
    m.chip = board::make_flash_chip(part, array, board::ChipKnobs{}, m.observer);
}

void machine_set_running_bios(std::span<const uint8_t> bios) {
    // At most 128 KB is copied to the start. A shorter image leaves the bytes after it as they
    // were, which is 0xFF before the first copy.
    std::ranges::copy(bios.first(std::min<size_t>(bios.size(), BIOS_SIZE)), the_machine().bios.begin());
}

const std::string& machine_stdout() { return the_machine().out; }

}  // namespace fuzz

using fuzz::the_machine;

void platform_attach() {}

uint8_t bus_read8(uint32_t phys) {
    fuzz::Machine& m = the_machine();
    board::vclock_advance(fuzz::BUS_CYCLE_NS);
    // Addresses are tested from the top down. With no chip, both chip windows read as erased 0xFF;
    // for example, FFFE0000h goes to chip->read.
    if (phys >= fuzz::CHIP_WINDOW) return m.chip ? m.chip->read(phys) : 0xFF;
    if (fuzz::in_register_space(phys)) return m.chip ? m.chip->register_read(phys) : 0xFF;
    if (phys >= fuzz::BIOS_BASE && phys < fuzz::ONE_MB) return m.bios[phys - fuzz::BIOS_BASE];
    // Other memory below 1 MB reads as 0, and anything else above 1 MB reads as 0xFF.
    return phys < fuzz::ONE_MB ? 0 : 0xFF;
}

void bus_write8(uint32_t phys, uint8_t value) {
    fuzz::Machine& m = the_machine();
    board::vclock_advance(fuzz::BUS_CYCLE_NS);
    // Without a chip, writes are dropped. Writes to the BIOS copy or to low memory are never
    // stored.
    if (!m.chip) return;
    if (phys >= fuzz::CHIP_WINDOW) m.chip->write(phys, value);
    else if (fuzz::in_register_space(phys)) m.chip->register_write(phys, value);
}

uint8_t port_in8(uint16_t port) {
    fuzz::Machine& m = the_machine();
    if (port == fuzz::SYSTEM_CONTROL_B) {
        // The bit flips on every read, so reads alternate 00h and 10h. A loop polling for the next
        // edge therefore ends after one more read.
        board::vclock_advance(fuzz::REFRESH_TOGGLE_NS);
        m.refresh ^= fuzz::REFRESH_DETECT;
        return m.refresh;
    }
    // The 7-bit mask keeps any index inside the 128 cells; index 8Eh reads cell 0Eh.
    if (port == fuzz::CMOS_DATA) return m.cmos[m.cmos_index & 0x7F];
    // The keyboard controller is always ready; other ports float.
    return port == fuzz::CMOS_INDEX ? m.cmos_index : 0;
}
uint16_t port_in16(uint16_t port) { return port_in8(port); }
uint32_t port_in32(uint16_t port) { return port_in8(port); }

void port_out8(uint16_t port, uint8_t value) {
    fuzz::Machine& m = the_machine();
    if (port == fuzz::CMOS_INDEX) m.cmos_index = value;
    if (port == fuzz::CMOS_DATA) m.cmos[m.cmos_index & 0x7F] = value;
}
void port_out16(uint16_t port, uint16_t value) { port_out8(port, static_cast<uint8_t>(value)); }
void port_out32(uint16_t port, uint32_t value) { port_out8(port, static_cast<uint8_t>(value)); }

void cpu_interrupts_off() {}
void cpu_interrupts_on() {}
uint32_t cpu_read_cr0() { return 0; }
void cpu_load_flat_segment(std::span<const uint8_t, 6>, std::span<const uint8_t>, uint16_t) {}
void cpu_restore_segment() {}

// The flash write enable is not modelled: the chip takes every write.
void fw_far_call(uint16_t, uint16_t) {}
void fw_call_code(std::span<const uint8_t>) {}

void fw_int10(FirmwareRegs& regs) {
    // Only AH=0Fh is answered, by setting EAX to 0003h; any other function leaves regs untouched.
    if (((regs.eax >> 8) & 0xFF) == 0x0F) regs.eax = 0x0003;
}

void fw_int15(FirmwareRegs& regs) {
    fuzz::Machine& m = the_machine();
    const auto ax = static_cast<uint16_t>(regs.eax);
    if (ax == fuzz::LOCKOUT_QUERY) regs.ecx = m.lockout;
    if (ax == fuzz::LOCKOUT_SET) m.lockout = static_cast<uint16_t>(regs.ecx);
    // Only AH is cleared and carry is cleared, so every function reports success. A 2502h call
    // stores CX, and a later 2501h call returns it in ECX.
    regs.eax &= 0xFFFF00FFu;
    regs.carry = false;
}

uint8_t fw_smi_port_write(uint16_t port, uint8_t value, const FirmwareRegs& regs) {
    fuzz::Machine& m = the_machine();
    // Values written to any other port pass through unchanged, and the handler's note is
    // discarded.
    if (port != board::SMI_COMMAND_PORT) return value;
    std::string note;
    return m.smi.command(value, regs, m.array, note);
}

uint8_t real_memory_read8(uint32_t linear) { return linear < fuzz::ONE_MB ? bus_read8(linear) : 0xFF; }

// One 80x25 buffer of character and attribute pairs is used, whatever segment is asked for.
std::span<uint8_t, 4000> video_memory(uint16_t) { return the_machine().video; }
void screen_clear() {}
void screen_gotoxy(int, int) {}

void stdout_write(std::string_view text) { the_machine().out.append(text); }
// The command line's reasons on standard error are not what the models compare.
void stderr_line(std::string_view) {}

int key_read() { return fuzz::ESC; }

// The seconds value is fixed, so output does not vary from run to run.
uint32_t clock_seconds() { return 946684800; }
uint8_t clock_hundredths() { return 0; }
uint16_t process_number() { return 1; }

bool platform_owns_file(const char*) { return false; }

// end_process throws instead of exiting, and the target catches the code. Machine and program
// state persist until they are reset.
void end_process(int code) { throw fuzz::ProcessEnded{code}; }
