#include "board/board_boot.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "board/acpi_tables.h"
#include "board/board_files.h"
#include "board/board_knobs.h"
#include "board/cmos_rtc.h"
#include "board/cpu_state.h"
#include "board/firmware_services.h"
#include "board/hex_text.h"
#include "board/machine.h"
#include "board/run_record.h"
#include "board/virtual_clock.h"
#include "romkit/romkit.h"

namespace board {

namespace {

constexpr std::string_view RESETS = "resets ";
constexpr uint32_t BOOT_BLOCK_SIZE = 0x4000;
constexpr uint32_t MODEL_OFFSET = 0x1ECE0;  // F000h:ECE0h in the shadow
constexpr uint32_t MODEL_SHOWN = 64;

constexpr std::array<std::string_view, 12> KNOB_KEYS = {
    "chip", "a20", "cpu_mode", "lockout_service", "kbc_reset", "stuck_bits", "protected_blocks",
    "boot_lockout", "fwh_lockdown", "vpp_low", "power_fail_after", "pace"};

// Resets since the board was made, from the last account.
uint32_t resets_so_far() {
    const std::string account = read_boot_account(board_directory());
    const size_t at = account.rfind(RESETS);
    if (at == std::string::npos) return 0;
    return static_cast<uint32_t>(std::strtoul(account.c_str() + at + RESETS.size(), nullptr, 10)) + 1;
}

std::string running_model(std::span<const uint8_t> shadow) {
    std::string model;
    for (uint32_t at = MODEL_OFFSET; at < shadow.size() && shadow[at] != 0 && model.size() < MODEL_SHOWN; ++at) {
        const char c = static_cast<char>(shadow[at]);
        model += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return model;
}

// The BIOS image into the shadow; says where it came from.
std::string load_shadow(std::span<uint8_t> shadow) {
    std::ranges::fill(shadow, 0xFF);
    const auto flash = flash_bytes();
    if (setting("chip") == "none" || flash.empty()) {
        return "with no BIOS (no chip answers)";
    }
    std::vector<uint8_t> bios;
    if (romkit::decode_main_bios(flash, bios) && bios.size() == shadow.size()) {
        std::ranges::copy(bios, shadow.begin());
        return "from the main module";
    }
    const size_t size = std::min<size_t>({BOOT_BLOCK_SIZE, flash.size(), shadow.size()});
    std::copy(flash.end() - static_cast<std::ptrdiff_t>(size), flash.end(), shadow.end() - static_cast<std::ptrdiff_t>(size));
    return "from the boot block (no decodable main module)";
}

// Relocates the ACPI tables as POST does; says what became of them.
std::string relocate_acpi(std::span<uint8_t> shadow) {
    const auto rsdp = find_rsdp(shadow);
    if (!rsdp) return "no ACPI tables";
    const uint32_t rsdt = rsdp_rsdt(shadow, *rsdp);
    // The copy itself is made by each process that attaches; here it only
    // proves the tables are whole before the RSDP is pointed at RAM.
    SparseRam scratch;
    const auto tables = copy_acpi_tables(shadow, rsdt, scratch);
    if (!tables) return "RSDT at " + hex(rsdt) + " outside the BIOS, left there";
    point_rsdp_to_ram(shadow, *rsdp);
    return std::to_string(*tables) + " ACPI tables copied to " + hex(ACPI_RAM_BASE);
}

std::string check_cmos() {
    const auto cmos = cmos_bytes();
    if (cmos_checksum_good(cmos)) return "checksum good";
    load_cmos_defaults(cmos);
    return "checksum wrong, defaults loaded";
}

Settings knob_settings() {
    Settings settings;
    for (const auto key : KNOB_KEYS) {
        const std::string value = setting(key);
        if (!value.empty()) settings.emplace(key, value);
    }
    return settings;
}

}  // namespace

std::string boot_board() {
    const uint32_t resets = resets_so_far();
    const auto shadow = shadow_bytes();
    const std::string source = load_shadow(shadow);
    const std::string acpi = relocate_acpi(shadow);
    const std::string cmos = check_cmos();
    return source + ", model \"" + running_model(shadow) + "\", CMOS " + cmos + ", " + acpi + ", " +
           std::string(RESETS) + std::to_string(resets);
}

void attach_firmware() {
    BoardKnobs knobs;
    const std::string problem = parse_knobs(knob_settings(), knobs);
    if (!problem.empty()) fault(problem);

    auto m = std::make_unique<Machine>(knobs.a20_stuck, cmos_bytes());
    if (knobs.chip != "none") {
        const PartInfo* part = find_part(knobs.chip);
        if (!part) fault("board.ini: chip = " + knobs.chip + " is no part the board knows");
        const auto flash = flash_bytes();
        if (flash.size() != part->size) {
            fault("flash.bin holds " + std::to_string(flash.size()) + " bytes, the " + part->name + " has " +
                  std::to_string(part->size));
        }
        m->chip = make_flash_chip(*part, flash, knobs.chip_knobs, bracket_watch());
    }
    m->kbc_reset_ignored = knobs.kbc_reset_ignored;
    m->power_fail_after = knobs.power_fail_after;

    // RAM is not kept between processes: the firmware's copy of the ACPI
    // tables is made again from the shadow as the last boot left it.
    const auto shadow = shadow_bytes();
    std::optional<uint32_t> rsdt;
    if (const auto rsdp = find_rsdp(shadow)) {
        const uint32_t listed = rsdp_rsdt(shadow, *rsdp);
        rsdt = listed == ACPI_RAM_BASE ? find_shadow_rsdt(shadow) : listed;
    }
    if (rsdt) copy_acpi_tables(shadow, *rsdt, m->ram);

    install_machine(std::move(m));
    reset_cpu(knobs.v86);
    reset_firmware_services(!knobs.lockout_service_absent);
    vclock_set_pace(knobs.pace);
}

}  // namespace board
