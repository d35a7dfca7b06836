/*
 * Lays out ACPI tables for a virtual board in the F000h area: an RSDP, an RSDT (or an FFh fill
 * when ImageDesc leaves it out), DSDT, APIC, BOOT and an optional FACP. Space is taken from the
 * area first, then the RSDP and RSDT are written, and the other tables, kept in a list with their
 * offsets, are copied in last. ImageDesc decides whether FACP exists, whether it is the first or
 * third RSDT entry, and how the RSDP is placed.
 */
#include "romkit/acpi_tables.h"

#include <array>
#include <cstring>
#include <vector>

#include "romkit/le_bytes.h"

namespace romkit {
namespace {

constexpr uint32_t HEADER = 36;

// Fills the 36-byte common header: signature, length, revision, then fixed board and creator
// fields. The checksum at byte 9 and everything past byte 36 start as zero.
std::vector<uint8_t> table(const char* sig, uint32_t length, uint8_t revision) {
    std::vector<uint8_t> t(length, 0);
    std::memcpy(t.data(), sig, 4);
    put32(t, 4, length);
    t[8] = revision;
    std::memcpy(t.data() + 10, "VBOARD", 6);
    std::memcpy(t.data() + 16, "VIRTBRD ", 8);
    put32(t, 24, 1);
    std::memcpy(t.data() + 28, "RMKT", 4);
    put32(t, 32, 1);
    return t;
}

// The checksum byte is zeroed first so its old value does not count; the negated sum then makes
// the first length bytes add to 0 mod 256, so a sum of 5Ah stores A6h.
void seal(std::vector<uint8_t>& t, uint32_t checksum_at, uint32_t length) {
    t[checksum_at] = 0;
    t[checksum_at] = uint8_t(-byte_sum(std::span<const uint8_t>(t).first(length)));
}

std::vector<uint8_t> facp(const ImageDesc& d, uint32_t dsdt) {
    auto t = table("FACP", FACP_LENGTH, 1);
    put32(t, 40, dsdt);
    put16(t, 46, 9);           // SCI on IRQ 9
    put32(t, 48, d.smi_port);  // SMI_CMD
    t[52] = 0xA0;              // ACPI_ENABLE
    t[53] = 0xA1;              // ACPI_DISABLE
    put32(t, 56, 0x4000);      // PM1a_EVT_BLK
    put32(t, 64, 0x4004);      // PM1a_CNT_BLK
    put32(t, 76, 0x4008);      // PM_TMR_BLK
    put32(t, 80, 0x400C);      // GPE0_BLK
    t[88] = 4;
    t[89] = 2;
    t[91] = 4;
    t[92] = 4;
    put16(t, 96, 0x0065);       // P_LVL2_LAT, P_LVL3_LAT
    put32(t, 112, 0x000004A5);  // flags
    seal(t, 9, FACP_LENGTH);
    return t;
}

}  // namespace

void place_acpi_tables(F000Area& area, const ImageDesc& d) {
    if (!d.rsdp) return;
    // The RSDP takes 20 bytes on a 16-byte boundary, placed according to d.rsdp_shift.
    uint32_t rsdp_at = area.take(20, 16, d.rsdp_shift);

    std::vector<uint32_t> entries;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tables;
    // Takes 4-aligned space, keeps the table for the final copy, and returns the physical address
    // that the RSDT will list.
    auto add = [&](std::vector<uint8_t> t) {
        uint32_t at = area.take(uint32_t(t.size()), 4);
        tables.emplace_back(at, std::move(t));
        return F000_PHYS + at;
    };

    // Room for three entries only when FACP is third, making the RSDT 36 + 12 = 48 bytes; with
    // FACP first there are two entries and APIC is not listed.
    uint32_t rsdt_count = d.facp == FacpPlace::third ? 3 : 2;
    uint32_t rsdt_len = HEADER + 4 * rsdt_count;
    // RSDT space is taken before any listed table, so it comes ahead of them in the area.
    uint32_t rsdt_at = area.take(rsdt_len, 4);

    auto dsdt = table("DSDT", HEADER, 1);
    seal(dsdt, 9, HEADER);
    uint32_t dsdt_phys = add(dsdt);
    auto apic = table("APIC", 44, 1);
    put32(apic, 36, 0xFEE00000);
    put32(apic, 40, 1);
    seal(apic, 9, 44);
    auto boot = table("BOOT", 40, 1);
    boot[36] = 0x38;
    seal(boot, 9, 40);
    // FACP, when present, is added before APIC and BOOT, so its space comes first; it carries the
    // DSDT's physical address.
    uint32_t facp_phys = d.facp == FacpPlace::none ? 0 : add(facp(d, dsdt_phys));
    uint32_t apic_phys = add(apic);
    uint32_t boot_phys = add(boot);
    switch (d.facp) {
    case FacpPlace::first: entries = {facp_phys, boot_phys}; break;
    case FacpPlace::third: entries = {apic_phys, boot_phys, facp_phys}; break;
    case FacpPlace::none: entries = {apic_phys, boot_phys}; break;
    }

    std::array<uint8_t, 20> rsdp{};
    std::memcpy(rsdp.data(), "RSD PTR ", 8);
    std::memcpy(rsdp.data() + 9, "VBOARD", 6);
    put32(rsdp, 16, F000_PHYS + rsdt_at);
    // Byte 8 is still zero here, so the sum covers the other 19 bytes.
    rsdp[8] = uint8_t(-byte_sum(rsdp));
    area.put(rsdp_at, rsdp);

    if (d.rsdt) {
        auto rsdt = table("RSDT", rsdt_len, 1);
        for (uint32_t i = 0; i < entries.size(); ++i) put32(rsdt, HEADER + 4 * i, entries[i]);
        seal(rsdt, 9, rsdt_len);
        area.put(rsdt_at, rsdt);
    } else {
        // Without an RSDT the space stays reserved and filled with FFh, yet the RSDP still points
        // at it.
        area.fill(rsdt_at, rsdt_len, 0xFF);
    }
    for (auto& [at, t] : tables) area.put(at, t);
}

}  // namespace romkit
