#pragma once
// What `romkit build` makes: one board image and every way it can be wrong.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace romkit {

enum class FacpPlace : uint8_t { first, third, none };
enum class DmiContent : uint8_t { items, empty, erased };
enum class Filler : uint8_t { code, random };

struct ModuleDesc {
    std::string name;
    uint32_t size = 0;
};

struct DmiItemDesc {
    uint16_t id = 0;
    std::string value;  // text for string fields, hex digits for binary ones
};

struct ImageDesc {
    uint32_t size = 0x40000;
    std::string model = "VB-440LX";
    std::string version = "1.00";
    std::string date = "06/15/99";

    // Main system-BIOS module and the modules beside it.
    bool main_module = true;
    std::optional<uint32_t> main_offset;  // default 0, or 20000h in a 512 KB image
    uint32_t main_stamp = 0x50000000;
    std::string main_name = "system.bin";
    bool main_checksum_good = true;
    Filler main_filler = Filler::code;
    std::vector<ModuleDesc> modules = {{"extend.bin", 0x2000}};
    std::optional<uint32_t> modules_offset;  // default: right behind the main module's checksum byte
    uint32_t modules_stamp = 0x40000000;

    // Flash hook record and routines.
    bool hook = true;
    uint16_t hook_version = 0x0101;
    uint16_t open_length = 25;
    uint16_t close_length = 25;
    bool hook_odd = false;    // record at an odd offset
    bool hook_extra = false;  // a good record behind the first one

    // ACPI tables.
    bool rsdp = true;
    uint8_t rsdp_shift = 0;  // bytes off its 16-byte boundary
    bool rsdt = true;
    FacpPlace facp = FacpPlace::first;
    uint16_t smi_port = 0xB2;

    // Decompression block and its records.
    bool marker = true;
    uint16_t decomp_page = 0xFFF9;
    uint32_t marker_shift = 0;  // bytes off its 4 KB boundary
    bool decoy_block = false;   // a second, unusable block in the next 4 KB
    bool bbss = true;
    uint32_t bbss_offset = 0x40;
    uint16_t bbss_tail = 0xFFFF;  // bytes 14-15; anything else is followed by a good record

    // DMI and ESCD areas.
    bool combined = false;
    uint16_t dmi_page = 0xFFFB, dmi_length = 0x1000;
    uint16_t escd_page = 0xFFFA, escd_length = 0x1000;
    uint16_t boot_page = 0xFFFC;
    uint32_t combined_start = 0xFFFFA000, combined_end = 0xFFFFBFFF;
    bool bbsn_start_zero = false, bbsn_end_zero = false;       // leave them to the per-size pairs
    bool escd_first = false;                                   // ESCD record before the DMI record
    std::optional<uint8_t> dmi_record_page, escd_record_page;  // default: packed from page 0
    DmiContent dmi = DmiContent::items;
    std::vector<DmiItemDesc> dmi_items;
    bool escd = true;
    uint16_t escd_size = 0x1E0;

    std::optional<uint8_t> size_code;  // default from the size
};

// Reads a description; on failure returns nothing and puts the reason,
// with its line number, in `error`.
std::optional<ImageDesc> parse_desc(std::string_view text, std::string& error);

// The built-in sample board for a chip of `size` bytes.
ImageDesc sample_desc(uint32_t size);

uint32_t default_main_offset(uint32_t size);
uint8_t default_size_code(uint32_t size);

}  // namespace romkit
