/*
 * Builds the SMBIOS structure table as raw bytes. Five default structures are made as formatted
 * bytes plus string lists. DMI items then add structures, overwrite formatted fields or replace
 * strings, and the whole set is serialised in type order with an end-of-table structure last.
 * Handles follow position after sorting, so every structure an item names is created before they
 * are given out. Items are applied only after the handles and the Base Board's chassis link are
 * set, so an item for that link's field overrides it.
 */
#include "board/smbios_table.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace board {

namespace {

constexpr uint8_t TYPE_BIOS = 0;
constexpr uint8_t TYPE_SYSTEM = 1;
constexpr uint8_t TYPE_BASE_BOARD = 2;
constexpr uint8_t TYPE_CHASSIS = 3;
constexpr uint8_t TYPE_OEM_STRINGS = 11;
constexpr uint8_t TYPE_END = 127;

constexpr uint8_t HEADER_SIZE = 4;
// The formatted length is one byte, so a formatted part stops at 255 bytes.
constexpr uint8_t MOST_FORMATTED = 0xFF;  // the length byte's reach
// An item id is type in the high byte and field in the low one; bit 80h marks a binary field at
// offset (field & 7Fh), otherwise the field is a string number.
constexpr uint8_t BINARY_FIELD = 0x80;
constexpr uint8_t FIELD_MASK = 0x7F;
constexpr uint8_t BIOS_VERSION_STRING = 2;
constexpr uint8_t BIOS_DATE_STRING = 3;
constexpr uint8_t OEM_COUNT_OFFSET = 4;
constexpr uint8_t CHASSIS_HANDLE_OFFSET = 0x0B;
constexpr uint8_t ROM_SIZE_OFFSET = 0x09;
constexpr uint8_t BIOS_RELEASE_OFFSET = 0x14;
// The ROM size byte counts 64 KB units less one.
constexpr uint32_t ROM_SIZE_UNIT = 0x10000;
// A string has to be there for every number below the highest one given.
constexpr std::string_view FILLER = "Not Specified";

// ISA, PCI, plug and play, flash upgradeable, shadowing, boot from CD,
// selectable boot, EDD, and the INT 9h/14h/17h/10h services.
constexpr uint64_t BIOS_CHARACTERISTICS = 1u << 4 | 1u << 7 | 1u << 9 | 1u << 11 | 1u << 12 | 1u << 15 | 1u << 16 |
    1u << 19 | 1u << 27 | 1u << 28 | 1u << 29 | 1u << 30;

// formatted[1] is kept equal to formatted.size().
struct Structure {
    std::vector<uint8_t> formatted;  // from the header on
    std::vector<std::string> strings;
};

uint8_t type_of(const Structure& s) { return s.formatted[0]; }

// Sets the length byte from N, so the default arrays leave it 0.
template <size_t N>
Structure structure(const std::array<uint8_t, N>& formatted, std::vector<std::string> strings) {
    Structure s{{formatted.begin(), formatted.end()}, std::move(strings)};
    s.formatted[1] = uint8_t(N);
    return s;
}

// "1.01" as the BIOS release bytes, major then minor.
std::array<uint8_t, 2> release_of(const std::string& version) {
    // "1.01" gives 1, then end sits on '.' and the minor part is 1; "2" gives 2.0; text without
    // leading digits gives 0.0; parts above 255 are held at 255.
    char* end = nullptr;
    const unsigned long major = std::strtoul(version.c_str(), &end, 10);
    const unsigned long minor = *end == '.' ? std::strtoul(end + 1, nullptr, 10) : 0;
    return {uint8_t(std::min(major, 0xFFul)), uint8_t(std::min(minor, 0xFFul))};
}

Structure bios_structure(const RunningBios& bios) {
    // String numbers 1, 2 and 3 name vendor, version and date; bytes 6-7 hold starting segment
    // E000h.
    std::array<uint8_t, 0x18> f = {TYPE_BIOS, 0, 0, 0, 1, 2, 0x00, 0xE0, 3};
    // A 512 KB chip gives 80000h / 10000h = 8, stored as 7; the clamp keeps the byte within 0-255,
    // and a chip under 64 KB gives 0.
    f[ROM_SIZE_OFFSET] = uint8_t(std::clamp<uint32_t>(bios.rom_size / ROM_SIZE_UNIT, 1, 0x100) - 1);
    // The eight characteristic bytes from 0Ah, low byte first.
    for (int i = 0; i < 8; ++i) f[0x0A + i] = uint8_t(BIOS_CHARACTERISTICS >> (8 * i));
    f[0x12] = 0x03;  // ACPI, USB legacy
    const auto release = release_of(bios.version);
    f[BIOS_RELEASE_OFFSET] = release[0];
    f[BIOS_RELEASE_OFFSET + 1] = release[1];
    f[0x16] = f[0x17] = 0xFF;  // no embedded controller firmware
    return structure(f, {"Vorn Systems", bios.version, bios.date});
}

Structure system_structure() {
    // Strings 1-4 at offsets 4-7; SKU and family at 19h and 1Ah take strings 5 and 6.
    std::array<uint8_t, 0x1B> f = {TYPE_SYSTEM, 0, 0, 0, 1, 2, 3, 4};
    std::fill(f.begin() + 8, f.begin() + 0x18, 0xFF);  // UUID not set yet, settable
    f[0x18] = 0x06;                                    // woken by the power switch
    f[0x19] = 5;
    f[0x1A] = 6;
    return structure(f,
                     {"System Manufacturer", "System Product Name", "System Version", "System Serial Number",
                      "System SKU", "System Family"});
}

Structure base_board_structure() {
    // The chassis handle at 0Bh-0Ch stays zero until build_smbios_table copies the chassis's
    // handle in.
    constexpr std::array<uint8_t, 0x0F> f = {TYPE_BASE_BOARD, 0, 0, 0, 1, 2, 3, 4, 5, 0x01, 6, 0, 0, 0x0A, 0};
    return structure(f,
                     {"Board Manufacturer", "Board Product Name", "Board Version", "Board Serial Number",
                      "Board Asset Tag", "Board Location"});
}

Structure chassis_structure() {
    constexpr std::array<uint8_t, 0x15> f = {TYPE_CHASSIS, 0,    0, 0, 1, 0x03, 2, 3, 4, 0x03, 0x03,
                                             0x03,         0x03, 0, 0, 0, 0,    0, 1, 0, 0};
    return structure(f, {"Chassis Manufacturer", "Chassis Version", "Chassis Serial Number", "Chassis Asset Tag"});
}

Structure oem_strings_structure() {
    // Its string count at offset 4 is set once the items are applied.
    constexpr std::array<uint8_t, 0x05> f = {TYPE_OEM_STRINGS, 0, 0, 0, 0};
    return structure(f, {});
}

// Example: 0188h (type 1, binary at offset 8) applies; 0002h, the BIOS version string, does not;
// fields 80h-83h would land in the header and field 0 names no string, so both are refused.
bool applies(const romkit::DmiItem& item) {
    const uint8_t type = uint8_t(item.id >> 8);
    const uint8_t field = uint8_t(item.id);
    if (type == TYPE_END) return false;
    if (field & BINARY_FIELD) return (field & FIELD_MASK) >= HEADER_SIZE;
    if (field == 0) return false;
    return type != TYPE_BIOS || (field != BIOS_VERSION_STRING && field != BIOS_DATE_STRING);
}

Structure& structure_of_type(std::vector<Structure>& all, uint8_t type) {
    for (Structure& s : all)
        if (type_of(s) == type) return s;
    // A new structure is only a 4-byte header whose handle is set later. Adding one may reallocate
    // `all`, so references from earlier calls go stale.
    return all.emplace_back(Structure{{type, HEADER_SIZE, 0, 0}, {}});
}

void apply_string(Structure& s, uint8_t number, std::span<const uint8_t> value) {
    // The value ends at its first zero byte, or at its end.
    std::string text(value.begin(), std::find(value.begin(), value.end(), 0));
    // Example: string 5 for a structure with 3 strings pads string 4 with FILLER, then sets 5.
    if (s.strings.size() < number) s.strings.resize(number, std::string(FILLER));
    // An empty string would end the structure's strings early.
    s.strings[number - 1] = text.empty() ? std::string(FILLER) : text;
}

void apply_binary(Structure& s, uint8_t offset, std::span<const uint8_t> value) {
    // The offset is 4-127 here, so end <= offset only for an empty value. Example: offset 7Fh with
    // 200 bytes gives end 255 and copies 128.
    const size_t end = std::min<size_t>(offset + value.size(), MOST_FORMATTED);
    if (end <= offset) return;
    if (s.formatted.size() < end) s.formatted.resize(end, 0);
    std::copy_n(value.begin(), end - offset, s.formatted.begin() + offset);
    // The formatted part only grows, and the length byte follows its size.
    s.formatted[1] = uint8_t(s.formatted.size());
}

void apply_item(std::vector<Structure>& all, const romkit::DmiItem& item) {
    Structure& s = structure_of_type(all, uint8_t(item.id >> 8));
    const uint8_t field = uint8_t(item.id);
    if (field & BINARY_FIELD) apply_binary(s, field & FIELD_MASK, item.value);
    else apply_string(s, field, item.value);
}

void append(SmbiosTable& table, const Structure& s) {
    const size_t start = table.bytes.size();
    table.bytes.insert(table.bytes.end(), s.formatted.begin(), s.formatted.end());
    for (const std::string& text : s.strings) {
        table.bytes.insert(table.bytes.end(), text.begin(), text.end());
        table.bytes.push_back(0);
    }
    // A structure without strings still needs two zeros; this gives the first, and the push below
    // the second. Otherwise the push below ends the string set.
    if (s.strings.empty()) table.bytes.push_back(0);
    table.bytes.push_back(0);
    table.count = uint16_t(table.count + 1);
    table.largest = uint16_t(std::max<size_t>(table.largest, table.bytes.size() - start));
}

}  // namespace

SmbiosTable build_smbios_table(const RunningBios& bios, std::span<const romkit::DmiItem> items) {
    std::vector<Structure> all = {bios_structure(bios), system_structure(), base_board_structure(), chassis_structure(),
                                  oem_strings_structure()};
    // Every structure an item names exists before the handles are given out.
    for (const romkit::DmiItem& item : items)
        if (applies(item)) structure_of_type(all, uint8_t(item.id >> 8));
    // Types are unique, since structure_of_type reuses an existing one; the sort places added
    // types among the defaults.
    std::stable_sort(all.begin(), all.end(),
                     [](const Structure& a, const Structure& b) { return type_of(a) < type_of(b); });
    // Pushed after the sort so it stays last even when an item names a type above 127.
    all.push_back(Structure{{TYPE_END, HEADER_SIZE, 0, 0}, {}});

    // Handles follow position: BIOS 0, System 1, and so on, with end-of-table last.
    for (size_t handle = 0; handle < all.size(); ++handle) {
        all[handle].formatted[2] = uint8_t(handle);
        all[handle].formatted[3] = uint8_t(handle >> 8);
    }
    // Puts the chassis's two handle bytes into the Base Board at 0Bh.
    Structure& board = structure_of_type(all, TYPE_BASE_BOARD);
    std::copy_n(structure_of_type(all, TYPE_CHASSIS).formatted.begin() + 2, 2,
                board.formatted.begin() + CHASSIS_HANDLE_OFFSET);

    // Every named structure exists by now, so this pass only finds structures and adds none.
    for (const romkit::DmiItem& item : items)
        if (applies(item)) apply_item(all, item);
    Structure& oem = structure_of_type(all, TYPE_OEM_STRINGS);
    // Counted after the items, so OEM strings an item added are counted too.
    oem.formatted[OEM_COUNT_OFFSET] = uint8_t(oem.strings.size());

    SmbiosTable table;
    for (const Structure& s : all) append(table, s);
    return table;
}

}  // namespace board
