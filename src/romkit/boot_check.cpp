/*
 * Judges a flash image the way its boot block would at power-up, and seals the boot blocks romkit
 * builds. A boot block is judged from its top bytes: first the reset vector, then the 16-byte
 * record whose CRC-16 covers the whole 16 KB. The main BIOS must pass, in order, its header
 * checksum, the byte sum over the whole module, decoding, and a CRC-16 of the decoded bytes; the
 * first failure ends the check. Sealing must come last, because any later change to the block
 * breaks the CRC.
 */
#include "romkit/boot_check.h"

#include <algorithm>
#include <array>

#include "romkit/bios_segment.h"
#include "romkit/image_modules.h"
#include "romkit/le_bytes.h"
#include "romkit/lzh_module.h"
#include "romkit/romkit.h"

namespace romkit {
namespace {

constexpr std::array<uint8_t, 6> BOOT_RECORD_NAME = {'*', 'B', 'B', 'C', 'K', '*'};
constexpr uint32_t BOOT_CRC_AT = BOOT_RECORD_AT + 6;
constexpr uint32_t RESET_VECTOR_AT = 0x3FF0;
constexpr uint8_t FAR_JUMP = 0xEA;
constexpr uint32_t CHECKSUM_RANGE_LIMIT = 0x20000;

uint16_t boot_block_crc(std::span<const uint8_t> boot) {
    std::vector<uint8_t> copy(boot.begin(), boot.end());
    // Both CRC bytes count as zero, so the result is the same before and after the CRC is stored.
    copy[BOOT_CRC_AT] = copy[BOOT_CRC_AT + 1] = 0;
    return crc16(copy);
}

}  // namespace

void seal_boot_block(std::span<uint8_t> boot) {
    std::copy(BOOT_RECORD_NAME.begin(), BOOT_RECORD_NAME.end(), boot.begin() + BOOT_RECORD_AT);
    // The ten bytes after the name are cleared before the CRC is taken, so the bytes it covers are
    // the ones a check later sees.
    std::fill_n(boot.begin() + BOOT_CRC_AT, BOOT_RECORD_SIZE - BOOT_RECORD_NAME.size(), 0);
    put16(boot, BOOT_CRC_AT, boot_block_crc(boot));
}

BootBlockCheck check_boot_block(std::span<const uint8_t> image) {
    if (image.size() < BOOT_BLOCK_SIZE) return {BootBlockState::dead, "no boot block (the chip is smaller than one)"};
    auto boot = image.last(BOOT_BLOCK_SIZE);
    const bool sealed = std::equal(BOOT_RECORD_NAME.begin(), BOOT_RECORD_NAME.end(), boot.begin() + BOOT_RECORD_AT);
    // This is tested before the record, so a block holding FFh here (erased) is dead, not
    // unsealed.
    if (boot[RESET_VECTOR_AT] != FAR_JUMP) {
        if (std::all_of(boot.begin(), boot.end(), [](uint8_t b) { return b == 0xFF; }))
            return {BootBlockState::dead, "boot block erased"};
        return {BootBlockState::dead, "boot block without its reset vector (erased or partly programmed)"};
    }
    if (!sealed) return {BootBlockState::unsealed, {}};
    if (get16(boot, BOOT_CRC_AT) != boot_block_crc(boot))
        return {BootBlockState::dead, "boot block damaged (CRC-16 wrong, partly programmed or overwritten)"};
    return {BootBlockState::live, {}};
}

MainChecksum main_checksum(std::span<const uint8_t> b, std::optional<uint32_t> main) {
    MainChecksum c;
    if (!main) return c;
    uint32_t m = *main;
    uint32_t h = b[m];
    // h is the module's first byte and s the 32-bit value at offset 7; s is taken as 0 when fewer
    // than 11 bytes remain.
    uint32_t s = fits(b.size(), m, 11) ? get32(b, m + 7) : 0;
    // For h = 25h and s = 8000h, the sum covers 8028h bytes from m, and the stored byte sits at m
    // + 8028h.
    c.range = h + s + 3;
    if (c.range >= CHECKSUM_RANGE_LIMIT) return c.status = MainChecksum::range_too_large, c;
    if (!fits(b.size(), m, uint64_t(c.range) + 1)) return c.status = MainChecksum::short_file, c;
    c.sum = byte_sum(b.subspan(m, c.range));
    c.stored = b[m + c.range];
    c.status = c.sum == c.stored ? MainChecksum::ok : MainChecksum::wrong;
    return c;
}

std::string check_main_bios(std::span<const uint8_t> image, std::vector<uint8_t>& bios) {
    const auto main = find_main_module(image);
    if (!main) return "no main BIOS module";
    const auto header = read_module_header(image, *main);
    if (!header || !header->header_checksum_ok) return "main module header checksum wrong";
    switch (main_checksum(image, main).status) {
    case MainChecksum::ok: break;
    case MainChecksum::range_too_large: return "main module too large to check";
    case MainChecksum::short_file: return "main module cut off by the chip's end";
    default: return "main BIOS checksum byte wrong";
    }
    if (!decode_main_bios(image, bios)) return "main module does not decode";
    // Only the first header->original bytes of the decoded BIOS enter the CRC.
    if (crc16(std::span<const uint8_t>(bios).first(header->original)) != header->crc) return "main BIOS CRC-16 wrong";
    return {};
}

}  // namespace romkit
