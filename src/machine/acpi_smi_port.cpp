/*
 * Finds the SMI command port from the ACPI tables. It scans the BIOS segment in real memory for
 * the RSDP, then enters flat mode to follow the RSDT's 32-bit table pointers to the FACP and store
 * its port field in smi_command_port. Interrupts stay off for the whole search, and flat mode is
 * held only around the RSDT walk. The result is 0 when the port was stored, else 1, leaving
 * smi_command_port as it was.
 */
#include <cstdint>
#include <string_view>

#include "machine/flash_bus.h"
#include "machine/platform.h"
#include "machine/startup.h"

namespace {

constexpr uint32_t BIOS_SEGMENT_BASE = 0xF0000;
constexpr uint32_t LAST_RSDP_OFFSET = 0xFFE0;
constexpr uint32_t RSDP_ALIGNMENT = 16;
constexpr std::string_view RSDP_SIGNATURE = "RSD PTR ";
constexpr uint32_t RSDP_RSDT_ADDRESS = 16;
constexpr std::string_view RSDT_SIGNATURE = "RSDT";
constexpr std::string_view FACP_SIGNATURE = "FACP";
constexpr uint32_t RSDT_LENGTH = 4;
constexpr uint16_t RSDT_HEADER_SIZE = 36;
constexpr uint32_t FACP_SMI_COMMAND = 48;

bool real_signature_at(uint32_t linear, std::string_view signature) {
    for (uint32_t i = 0; i < signature.size(); ++i) {
        if (real_memory_read8(linear + i) != static_cast<uint8_t>(signature[i])) {
            return false;
        }
    }
    return true;
}

uint32_t real_read32(uint32_t linear) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(real_memory_read8(linear + i)) << (8 * i);
    }
    return value;
}

// The readers below run inside the flat window; addresses wrap at 4 GB.
bool flat_signature_at(uint32_t phys, std::string_view signature) {
    for (uint32_t i = 0; i < signature.size(); ++i) {
        if (bus_read8(phys + i) != static_cast<uint8_t>(signature[i])) {
            return false;
        }
    }
    return true;
}

uint32_t flat_read32(uint32_t phys) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(bus_read8(phys + i)) << (8 * i);
    }
    return value;
}

// Checks 16-byte-aligned addresses from F0000 to FFFE0, stopping at the first signature match.
bool find_rsdp(uint32_t& rsdp) {
    for (uint32_t offset = 0; offset <= LAST_RSDP_OFFSET; offset += RSDP_ALIGNMENT) {
        if (real_signature_at(BIOS_SEGMENT_BASE + offset, RSDP_SIGNATURE)) {
            rsdp = BIOS_SEGMENT_BASE + offset;
            return true;
        }
    }
    return false;
}

// A length of 36 or less leaves no entry to look at.
uint16_t port_from_rsdt(uint32_t rsdt) {
    if (!flat_signature_at(rsdt, RSDT_SIGNATURE)) {
        return 1;
    }
    // Only the low 16 bits of the 32-bit length are kept. Entries are the 4-byte pointers after
    // the 36-byte header. Example: length 44 gives (44 - 36) / 4 = 2 entries.
    const auto length = static_cast<uint16_t>(flat_read32(rsdt + RSDT_LENGTH));
    if (length <= RSDT_HEADER_SIZE) {
        return 1;
    }
    const uint16_t entries = (length - RSDT_HEADER_SIZE) / 4;
    for (uint16_t i = 0; i < entries; ++i) {
        const uint32_t table = flat_read32(rsdt + RSDT_HEADER_SIZE + 4u * i);
        if (flat_signature_at(table, FACP_SIGNATURE)) {
            // The port is the low two bytes of the FACP field at offset 48, assembled
            // little-endian. The first FACP found wins.
            smi_command_port = static_cast<uint16_t>(bus_read8(table + FACP_SMI_COMMAND) |
                                                     (bus_read8(table + FACP_SMI_COMMAND + 1) << 8));
            return 0;
        }
    }
    return 1;
}

}  // namespace

uint16_t smi_command_port = 0;

uint16_t find_smi_port() {
    cpu_interrupts_off();
    uint16_t result = 1;
    uint32_t rsdp = 0;
    if (find_rsdp(rsdp)) {
        enter_flat_mode();
        // The RSDT address is read from the RSDP below 1 MB before flat mode is entered, because
        // the RSDT itself may lie anywhere in the 4 GB space.
        result = port_from_rsdt(real_read32(rsdp + RSDP_RSDT_ADDRESS));
        leave_flat_mode();
    }
    cpu_interrupts_on();
    return result;
}
