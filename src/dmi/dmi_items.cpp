/*
 * Keeps two item lists that last between calls and own a copy of each value: pending items from
 * the options, and items read from an existing DMI block. dmi_rebuild parses the block's index
 * into the block list and moves each pending value onto a block item with the same id. It then
 * checks that the result fits and rewrites the whole block in place, with an index, the values, a
 * new length and a new checksum. dmi_reset_lists empties both lists.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "console/console.h"
#include "dmi/dmi.h"
#include "driver/exit_codes.h"
#include "image/le_fields.h"
#include "machine/platform.h"

namespace {

constexpr uint16_t PENDING_CAPACITY = 20;
constexpr uint16_t BLOCK_ITEM_CAPACITY = 100;
// Index entries start at byte 8 and take four bytes each: the id with its high byte first, then a
// little-endian offset to the value.
constexpr uint32_t INDEX_START = 8;
constexpr uint32_t INDEX_ENTRY_SIZE = 4;

struct DmiItem {
    uint16_t id = 0;
    std::unique_ptr<uint8_t[]> value;
    uint16_t length = 0;
};

struct KnownBinaryLength {
    uint16_t id;
    uint16_t bytes;
};

// Binary items listed here need exactly twice this many hex digits. Other binary items take their
// length from the text, up to 128 bytes.
constexpr std::array<KnownBinaryLength, 2> known_binary_lengths = {{
    {DMI_UUID_ID, 16},
    {0xB084, 12},
}};

constexpr uint8_t empty_block[12] = {0x41, 0x44, 0x46, 0x44, 0x0C, 0x00, 0xDA, 0xFF, 0x00, 0x00, 0x0C, 0x00};

std::array<DmiItem, PENDING_CAPACITY> pending_items;
uint16_t pending_count = 0;
std::array<DmiItem, BLOCK_ITEM_CAPACITY> block_items;
uint16_t block_count = 0;

// Bit 80h of the low byte marks a binary item. Every other item is a zero-terminated string.
bool dmi_is_binary(uint16_t id) { return (id & 0x80) != 0; }

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::unique_ptr<uint8_t[]> dmi_copy_value(const uint8_t* bytes, uint16_t length) {
    // A zero-length value still gets a one-byte allocation. A failed allocation ends the process
    // instead of returning.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length ? length : 1]);
    if (!copy) {
        stdout_write("Memory allocate fails (for DMI processing).\n");
        end_process(EXIT_NO_MEMORY);
    }
    if (length) std::memcpy(copy.get(), bytes, length);
    return copy;
}

// Hex text to bytes; false when the text is not the digit count the id needs.
bool dmi_binary_value(uint16_t id, const char* text, std::array<uint8_t, 128>& bytes, uint16_t& length) {
    size_t text_length = std::strlen(text);
    size_t required = text_length;
    // For example, the UUID id requires 32 digits. An unlisted id takes all of its digits, so
    // "0A1B" gives two bytes.
    for (const KnownBinaryLength& known : known_binary_lengths)
        if (known.id == id) required = size_t(known.bytes) * 2;
    if (text_length != required || required / 2 > bytes.size()) return false;
    for (size_t i = 0; i < text_length; ++i)
        if (hex_digit_value(text[i]) < 0) return false;
    length = uint16_t(required / 2);
    for (uint16_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(hex_digit_value(text[2 * i]) << 4 | hex_digit_value(text[2 * i + 1]));
    return true;
}

enum class ParseResult { ok, too_many, damaged };

// An id that appears again in the block replaces the earlier value, so the list holds each id
// once. A 101st distinct id is refused as too_many.
ParseResult dmi_add_block_item(uint16_t id, const uint8_t* value, uint16_t length) {
    for (uint16_t i = 0; i < block_count; ++i) {
        if (block_items[i].id != id) continue;
        block_items[i].value = dmi_copy_value(value, length);
        block_items[i].length = length;
        return ParseResult::ok;
    }
    if (block_count == BLOCK_ITEM_CAPACITY) return ParseResult::too_many;
    block_items[block_count].id = id;
    block_items[block_count].value = dmi_copy_value(value, length);
    block_items[block_count].length = length;
    ++block_count;
    return ParseResult::ok;
}

// Reads the block's index into the block list; every read stays inside the block.
ParseResult dmi_parse_block(const uint8_t* block, uint32_t block_size) {
    block_count = 0;
    // A loop that runs off the end of the block without meeting a zero id returns damaged.
    for (uint32_t entry = INDEX_START; entry + INDEX_ENTRY_SIZE <= block_size; entry += INDEX_ENTRY_SIZE) {
        if (block[entry] == 0 && block[entry + 1] == 0) return ParseResult::ok;
        uint16_t id = uint16_t(block[entry] << 8 | block[entry + 1]);
        uint32_t offset = le16({block, block_size}, entry + 2);
        // An empty binary item may stand at the very end of a full block.
        if (offset > block_size) return ParseResult::damaged;
        uint32_t length;
        if (dmi_is_binary(id)) {
            // A binary item's length is the distance to the next entry's offset, so that entry
            // must lie in the block too; for example, offsets 30h and 40h give 16 bytes.
            if (entry + 2 * INDEX_ENTRY_SIZE > block_size) return ParseResult::damaged;
            uint32_t next = le16({block, block_size}, entry + INDEX_ENTRY_SIZE + 2);
            if (next < offset || next > block_size) return ParseResult::damaged;
            length = next - offset;
        } else {
            // A string's length counts its terminating zero. A string with no zero before the end
            // of the block is damaged.
            const void* end = std::memchr(block + offset, 0, block_size - offset);
            if (!end) return ParseResult::damaged;
            length = uint32_t(static_cast<const uint8_t*>(end) - (block + offset)) + 1;
        }
        ParseResult result = dmi_add_block_item(id, block + offset, uint16_t(length));
        if (result != ParseResult::ok) return result;
    }
    return ParseResult::damaged;
}

void dmi_merge_pending_into_block() {
    // Walks the pending items from last to first, so that the item moved into a freed slot has
    // already been checked. Matched items leave the pending list. The rest are sorted by id, the
    // order in which dmi_write_rebuilt merges them.
    for (int p = int(pending_count) - 1; p >= 0; --p) {
        for (uint16_t b = 0; b < block_count; ++b) {
            if (block_items[b].id != pending_items[p].id) continue;
            block_items[b].value = std::move(pending_items[p].value);
            block_items[b].length = pending_items[p].length;
            --pending_count;
            if (uint16_t(p) != pending_count) pending_items[p] = std::move(pending_items[pending_count]);
            break;
        }
    }
    std::sort(pending_items.begin(), pending_items.begin() + pending_count,
              [](const DmiItem& a, const DmiItem& b) { return a.id < b.id; });
}

bool dmi_rebuilt_fits(uint32_t block_size) {
    uint32_t k = uint32_t(block_count) + pending_count;
    // Room is the 8-byte header, one entry per item plus the closing entry, and every value. For
    // example, 3 items of 10 bytes need 8 + 16 + 30 = 54 bytes. The 0xFFFF limit keeps every
    // offset within 16 bits.
    uint32_t n = INDEX_START + INDEX_ENTRY_SIZE * (k + 1);
    for (uint16_t i = 0; i < block_count; ++i) n += block_items[i].length;
    for (uint16_t i = 0; i < pending_count; ++i) n += pending_items[i].length;
    return n <= block_size && n <= 0xFFFF;
}

void dmi_write_rebuilt(uint8_t* block, uint32_t block_size) {
    uint32_t k = uint32_t(block_count) + pending_count;
    uint32_t n = INDEX_START + INDEX_ENTRY_SIZE * (k + 1);
    uint32_t entry = INDEX_START;
    uint16_t b = 0, p = 0;
    while (b < block_count || p < pending_count) {
        // Merges the two lists by id and takes the block item first on equal ids. The values are
        // laid out after the index in the same order.
        bool take_block = b < block_count && (p == pending_count || block_items[b].id <= pending_items[p].id);
        const DmiItem& item = take_block ? block_items[b++] : pending_items[p++];
        block[entry] = uint8_t(item.id >> 8);
        block[entry + 1] = uint8_t(item.id);
        put16(block + entry + 2, uint16_t(n));
        std::memcpy(block + n, item.value.get(), item.length);
        n += item.length;
        entry += INDEX_ENTRY_SIZE;
    }
    // The closing entry has id 0 and holds the end offset, which is also stored at byte 4 as the
    // block's length.
    block[entry] = 0;
    block[entry + 1] = 0;
    put16(block + entry + 2, uint16_t(n));
    put16(block + 4, uint16_t(n));
    block[6] = 0;
    // Byte 6 is chosen so that all n bytes sum to zero modulo 256. Everything from n to block_size
    // is then filled with FFh.
    uint8_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum = uint8_t(sum + block[i]);
    block[6] = uint8_t(256 - sum);
    std::memset(block + n, 0xFF, block_size - n);
}

}  // namespace

void dmi_reset_lists() {
    // Assigning a fresh item frees the value it held.
    for (DmiItem& item : pending_items) item = DmiItem{};
    for (DmiItem& item : block_items) item = DmiItem{};
    pending_count = 0;
    block_count = 0;
}

uint16_t dmi_add_pending(uint16_t id, const char* text) {
    std::array<uint8_t, 128> binary{};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    uint16_t length;
    if (dmi_is_binary(id)) {
        if (!dmi_binary_value(id, text, binary, length)) return DMI_REFUSED_VALUE;
        bytes = binary.data();
    } else {
        length = uint16_t(std::strlen(text) + 1);
    }
    bool replaced = false;
    // A later option for the same id replaces the earlier value instead of taking a new slot.
    for (uint16_t i = 0; i < pending_count; ++i) {
        if (pending_items[i].id != id) continue;
        pending_items[i].value = dmi_copy_value(bytes, length);
        pending_items[i].length = length;
        replaced = true;
    }
    if (replaced) return 0;
    if (pending_count == PENDING_CAPACITY) {
        stdout_write("Insert excessive DMI nodes.\n");
        return DMI_REFUSED_COUNT;
    }
    pending_items[pending_count].id = id;
    pending_items[pending_count].value = dmi_copy_value(bytes, length);
    pending_items[pending_count].length = length;
    ++pending_count;
    return 0;
}

void dmi_init_block(uint8_t* block) { std::memcpy(block, empty_block, sizeof empty_block); }

uint16_t dmi_rebuild(uint8_t* block, uint32_t block_size) {
    // Returns 0 without touching the block when no option set a DMI item.
    if (pending_count == 0) return 0;
    // A block without the expected signature is replaced by the empty block, so it parses as
    // having no items.
    if (std::memcmp(block, "ADFD", 4) != 0) {
        con_put_text(ATTR_NORMAL, "Reinitialize DMI Data Format");
        con_newline();
        dmi_init_block(block);
    }
    switch (dmi_parse_block(block, block_size)) {
    case ParseResult::ok: break;
    case ParseResult::too_many: stdout_write("The original DMI nodes is too excessive.\n"); return 2;
    case ParseResult::damaged: stdout_write("The original DMI data is damaged; use /IDMI to clear it.\n"); return 2;
    }
    dmi_merge_pending_into_block();
    // On 3 the block is still as it was, but the pending items that matched have already moved
    // into the block list.
    if (!dmi_rebuilt_fits(block_size)) {
        stdout_write("The DMI data do not fit in the DMI block.\n");
        return 3;
    }
    dmi_write_rebuilt(block, block_size);
    return 1;
}
