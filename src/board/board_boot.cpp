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
#include "board/firmware_layout.h"
#include "board/firmware_services.h"
#include "board/hex_text.h"
#include "board/machine.h"
#include "board/run_record.h"
#include "board/smbios_boot.h"
#include "board/virtual_clock.h"
#include "romkit/bios_segment.h"
#include "romkit/boot_check.h"
#include "romkit/image_report.h"

namespace board {

namespace {

constexpr std::string_view RESETS = "resets ";
constexpr std::string_view RECOVERY = "recovery: ";
constexpr std::string_view DEAD = "dead: ";
constexpr std::string_view NOTHING_STARTS = "; nothing starts until an external programmer rewrites the chip";

constexpr std::array<std::string_view, 12> KNOB_KEYS = {
    "chip",         "a20",          "cpu_mode", "lockout_service",  "kbc_reset", "stuck_bits", "protected_blocks",
    "boot_lockout", "fwh_lockdown", "vpp_low",  "power_fail_after", "pace"};

// Resets since the board was made, from the last account.
uint32_t resets_so_far() {
    const std::string account = read_boot_account(board_directory());
    const size_t at = account.rfind(RESETS);
    if (at == std::string::npos) return 0;
    return static_cast<uint32_t>(std::strtoul(account.c_str() + at + RESETS.size(), nullptr, 10)) + 1;
}

// The model string and the date behind the reset vector, as POST shows them.
std::string running_bios(std::span<const uint8_t> shadow) {
    return "model \"" + shadow_text(shadow, SHADOW_MODEL_OFFSET, SHADOW_MODEL_LENGTH) + "\", BIOS date " +
        shadow_text(shadow, SHADOW_DATE_OFFSET, SHADOW_DATE_LENGTH);
}

// The BIOS image into the shadow, as the boot block decides at power-up;
// says where it came from. Recovery maps the boot block alone, at the top of
// segment F000h, the rest blank.
std::string load_shadow(std::span<uint8_t> shadow, std::span<const uint8_t> flash) {
    std::ranges::fill(shadow, 0xFF);
    std::vector<uint8_t> bios;
    const std::string fault = romkit::check_main_bios(flash, bios);
    if (fault.empty() && bios.size() == shadow.size()) {
        std::ranges::copy(bios, shadow.begin());
        return "from the main module";
    }
    const size_t size = std::min<size_t>({romkit::BOOT_BLOCK_SIZE, flash.size(), shadow.size()});
    std::copy(flash.end() - static_cast<std::ptrdiff_t>(size), flash.end(),
              shadow.end() - static_cast<std::ptrdiff_t>(size));
    return std::string(RECOVERY) + fault + ", from the boot block";
}

// The DMI block the chip's area map leads to, as the firmware finds it for
// the system's tables; a block lost in an update shows here.
std::string dmi_state(const romkit::DmiReport& dmi) {
    if (!dmi.area_found) return "DMI area unknown (" + dmi.source + ")";
    if (!dmi.signature) return "DMI block missing (no ADFD in the " + dmi.source + ")";
    if (!dmi.checksum_ok) return "DMI block damaged (checksum wrong)";
    if (!dmi.problem.empty()) return "DMI block damaged (" + dmi.problem + ")";
    return "DMI block good (" + std::to_string(dmi.items.size()) + " items)";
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
    const std::string resets = std::string(RESETS) + std::to_string(resets_so_far());
    const auto shadow = shadow_bytes();
    const auto flash = flash_bytes();
    if (setting("chip") == "none" || flash.empty()) {
        std::ranges::fill(shadow, 0xFF);
        return "with no BIOS (no chip answers), " + resets;
    }
    if (const auto boot_block = romkit::check_boot_block(flash); boot_block.state == romkit::BootBlockState::dead) {
        // The processor starts in the boot block: with none, nothing runs at all.
        std::ranges::fill(shadow, 0xFF);
        return std::string(DEAD) + boot_block.reason + std::string(NOTHING_STARTS) + ", " + resets;
    }
    const std::string source = load_shadow(shadow, flash);
    const std::string acpi = relocate_acpi(shadow);
    const std::string cmos = check_cmos();
    const romkit::DmiReport dmi = romkit::read_image_dmi(flash);
    const std::string smbios = build_boot_smbios(shadow, static_cast<uint32_t>(flash.size()), dmi);
    return source + ", " + running_bios(shadow) + ", " + dmi_state(dmi) + ", CMOS " + cmos + ", " + acpi + ", " +
        resets + ", " + smbios;
}

bool board_is_dead(std::string_view boot_account) { return boot_account.starts_with(DEAD); }

void attach_firmware() {
    BoardKnobs knobs;
    const std::string problem = parse_knobs(knob_settings(), knobs);
    if (!problem.empty()) fault(problem);

    if (const std::string boot = read_boot_account(board_directory()); board_is_dead(boot))
        fault("the board is dead (" + boot.substr(DEAD.size(), boot.find(';') - DEAD.size()) + ")" +
              std::string(NOTHING_STARTS) + " (vboard program)");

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
