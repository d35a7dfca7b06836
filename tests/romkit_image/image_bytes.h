#pragma once
// The tests' own reading of image bytes, kept apart from romkit's parser so
// that a fault in one does not hide a fault in the other.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/harness.h"

namespace image_bytes {

inline uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

inline uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16;
}

inline bool text_at(const std::vector<uint8_t>& b, size_t at, const std::string& text) {
    return at + text.size() <= b.size() && std::memcmp(&b[at], text.data(), text.size()) == 0;
}

inline uint8_t sum8(const std::vector<uint8_t>& b, size_t from, size_t len) {
    uint8_t s = 0;
    for (size_t i = from; i < from + len; ++i) s = uint8_t(s + b.at(i));
    return s;
}

// First 8 KB block whose bytes 2-6 read -lh5- and 15-18 read 00 00 00 50.
inline std::optional<size_t> main_header(const std::vector<uint8_t>& rom) {
    for (size_t at = 0; at + 8192 <= rom.size(); at += 8192)
        if (text_at(rom, at + 2, "-lh5-") && rom[at + 15] == 0 && rom[at + 16] == 0 && rom[at + 17] == 0 &&
            rom[at + 18] == 0x50)
            return at;
    return std::nullopt;
}

// Offset in segment F000h of the first "VORN_FLASH" at an even offset of a
// 128 KB view of E0000h-FFFFFh.
inline std::optional<size_t> hook_record(const std::vector<uint8_t>& memory) {
    for (size_t off = 0; off <= 0xFFEE; off += 2)
        if (text_at(memory, 0x10000 + off, "VORN_FLASH")) return off;
    return std::nullopt;
}

inline std::optional<size_t> rsdp(const std::vector<uint8_t>& memory) {
    for (size_t off = 0; off <= 0xFFE0; off += 16)
        if (text_at(memory, 0x10000 + off, "RSD PTR ")) return off;
    return std::nullopt;
}

// Index of a physical address below 1 MB in the 128 KB view.
inline size_t at_phys(uint32_t phys) { return size_t(phys) - 0xE0000; }

// The 128 KB view the board has when it boots from the boot block alone.
inline std::vector<uint8_t> boot_view(const std::vector<uint8_t>& rom) {
    std::vector<uint8_t> memory(0x20000, 0xFF);
    std::copy(rom.end() - 0x4000, rom.end(), memory.end() - 0x4000);
    return memory;
}

// Builds an image with `romkit build` from description text.
inline std::vector<uint8_t> build_rom(const std::string& desc, harness::RunResult* result = nullptr) {
    harness::TempDir dir;
    harness::write_text(dir / "d.ini", desc);
    auto r = harness::run({"romkit", "build", (dir / "d.ini").string(), "-o", (dir / "d.rom").string()});
    if (result) *result = r;
    if (r.exit_code != 0) return {};
    return harness::read_bytes(dir / "d.rom");
}

}  // namespace image_bytes
