#pragma once
// Everything `romkit info` tells about an image, read the way the program
// and the board read it. Parsing only; printing lives in info_print.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "romkit/bios_probe.h"
#include "romkit/boot_check.h"
#include "romkit/image_modules.h"

namespace romkit {

struct ModuleReport {
    ModuleHeader header;
    std::string decoded;  // "crc ok", "crc wrong", or why it could not be decoded
    bool crc_ok = false;
};

struct BiosView {
    bool present = false;
    std::string model;
    std::string version;  // from the banner
    std::string date;     // behind the reset vector, the year in four digits
    HookFind hook;
    SmiFind smi;
};

struct Areas {
    uint32_t dmi_start = 0, dmi_length = 0;
    uint32_t escd_start = 0, escd_length = 0;
    uint32_t bootblock_start = 0, bootblock_length = 0;
    bool combined = false;
};

struct DecompReport {
    bool found = false;
    uint32_t offset = 0;              // in the image
    std::optional<uint32_t> bbss_at;  // offset in the block
    bool bbss_usable = false;
    std::optional<uint32_t> bbsn_at;
    bool map_known = false;
    Areas map;
};

struct DmiItem {
    uint16_t id = 0;
    std::vector<uint8_t> value;
};

struct DmiReport {
    bool area_found = false;
    std::string source;  // where the block was read, or why it was not
    bool signature = false;
    uint16_t used = 0;
    bool checksum_ok = false;
    std::string problem;  // a malformed index, cut short where it leaves the block
    std::vector<DmiItem> items;
};

struct ImageReport {
    std::string not_an_image;  // why the file is not an image of this format; empty when it is
    uint32_t size = 0;
    uint16_t byte_sum = 0;
    std::vector<ModuleReport> modules;
    std::optional<uint32_t> main_offset;
    std::string main_decode;  // "decoded" or why not
    BiosView main_bios;
    MainChecksum checksum;
    DecompReport decomp;
    DmiReport dmi;
    std::string boot_md5;  // empty when the image is shorter than a boot block
    BootBlockCheck boot_check;
    std::string main_bios_check;  // why the boot block would not run the main BIOS; empty when it would
    BiosView boot_block;
    std::optional<uint8_t> size_code;
};

ImageReport read_image_report(std::span<const uint8_t> image);

// The DMI block the image's area map leads to.
DmiReport read_image_dmi(std::span<const uint8_t> image);

// The DMI block's items, read with every offset checked against the block.
DmiReport read_dmi_block(std::span<const uint8_t> block);

}  // namespace romkit
