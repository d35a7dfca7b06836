#include <cstring>

#include "flash/flash.h"
#include "image/area_map.h"
#include "image/image_layout.h"
#include "image/le_fields.h"

AreaMap flash_area_map;
AreaMap file_area_map;

namespace {

constexpr uint32_t RECORD_STEP = 16;
constexpr uint32_t RECORD_ID_SIZE = 6;
constexpr uint32_t PAGE_BASE = 0xF0000000;
constexpr uint32_t PAGE_SIZE = 4096;

constexpr uint32_t BBSS_TAIL = 14;
constexpr uint32_t BBSS_DMI_PAGE = 18;
constexpr uint32_t BBSS_DMI_LENGTH = 20;
constexpr uint32_t BBSS_ESCD_PAGE = 22;
constexpr uint32_t BBSS_ESCD_LENGTH = 24;
constexpr uint32_t BBSS_BOOT_PAGE = 26;
constexpr uint32_t BBSS_SIZE = 28;

constexpr uint32_t BBSN_START = 6;
constexpr uint32_t BBSN_END = 10;
constexpr uint32_t FIELD32_SIZE = 4;

struct SizePair {
    uint32_t chip_size;
    uint32_t start_field;
    uint32_t end_field;
};
constexpr SizePair BBSN_PAIRS[] = {{0x40000, 14, 18}, {0x80000, 22, 26}, {0x100000, 30, 34}};

uint32_t page_address(uint16_t page) { return PAGE_BASE + uint32_t{page} * PAGE_SIZE; }

// Offset of the first record with this id at a 16-byte step, or the block size when there is none.
uint32_t find_record(ConstDecompBlock block, const char* id) {
    for (uint32_t at = 0; at < DECOMP_BLOCK_SIZE; at += RECORD_STEP)
        if (block[at] == '*' && std::memcmp(block.data() + at, id, RECORD_ID_SIZE) == 0) return at;
    return DECOMP_BLOCK_SIZE;
}

bool inside_block(uint32_t at, uint32_t size) { return at + size <= DECOMP_BLOCK_SIZE; }

}  // namespace

bool parse_bbss_record(ConstDecompBlock block, AreaMap& map) {
    const uint32_t at = find_record(block, "*BBSS*");
    // A record cut off by the block's end still stops the scan, but gives no map.
    if (at == DECOMP_BLOCK_SIZE || !inside_block(at, BBSS_SIZE)) return false;
    if (block[at + BBSS_TAIL] != 0xFF || block[at + BBSS_TAIL + 1] != 0xFF) return false;
    map.dmi_start = page_address(le16(block, at + BBSS_DMI_PAGE));
    map.dmi_length = le16(block, at + BBSS_DMI_LENGTH);
    map.escd_start = page_address(le16(block, at + BBSS_ESCD_PAGE));
    map.escd_length = le16(block, at + BBSS_ESCD_LENGTH);
    map.bootblock_start = page_address(le16(block, at + BBSS_BOOT_PAGE));
    map.bootblock_length = BOOT_BLOCK_SIZE;
    return true;
}

void parse_bbsn_record(ConstDecompBlock block, AreaMap& map) {
    const uint32_t at = find_record(block, "*BBSN*");
    if (at == DECOMP_BLOCK_SIZE) {
        map.combined = 0;
        return;
    }
    // The last steps of the block hold a record's start and end but not all its size pairs;
    // a pair cut off by the block's end is taken as absent.
    uint32_t start = le32(block, at + BBSN_START);
    uint32_t end = le32(block, at + BBSN_END);
    for (const SizePair& pair : BBSN_PAIRS) {
        if (pair.chip_size != flash_size) continue;
        if (start == 0 && inside_block(at + pair.start_field, FIELD32_SIZE)) start = le32(block, at + pair.start_field);
        if (end == 0 && inside_block(at + pair.end_field, FIELD32_SIZE)) end = le32(block, at + pair.end_field);
    }
    // An end below the start wraps to a huge length, which the update refuses.
    const uint32_t length = end - start + 1;
    map.dmi_start = start;
    map.escd_start = start;
    map.dmi_length = length;
    map.escd_length = length;
    map.combined = 1;
}
