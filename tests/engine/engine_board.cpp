/*
 * Helpers shared by the engine tests: a table of flash parts, models of what the chip should hold
 * after a write from a file or a buffer, and readers that pull numbers out of a run's record text.
 * EngineBoard creates a virtual board with the vboard tool in its own temporary directory, then
 * runs engine_harness on it with PYRELOAD_BOARD set. The chip, the record and the last screen are
 * files in the board directory, so each reading reflects the latest run.
 */
#include "engine_board.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace engine_test {

// Every byte that is not a letter or digit becomes "_"; the cast to unsigned char keeps isalnum
// defined for bytes above 7Fh.
std::string test_name(const char* part_name) {
    std::string name;
    for (const char* c = part_name; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

const std::vector<Part>& parts_with_algorithm() {
    // Built once, on the first call; type and variant are what step_of reads, and size is the
    // chip's byte count.
    static const std::vector<Part> parts{
        {"SST 29EE020", 0x11, 0, 0x40000},
        {"Winbond W29C020", 0x11, 1, 0x40000},
        {"ATMEL AT29C020A", 0x11, 2, 0x40000},
        {"IMT IM29F002T", 0x14, 0, 0x40000},
        {"MOSEL V29C51002T", 0x14, 1, 0x40000},
        {"SST SST39SF020", 0x14, 2, 0x40000},
        {"SST SST49LF020", 0x14, 3, 0x40000},
        {"ATMEL AT49F002T", 0x21, 0, 0x40000},
        {"PMC PM29F002T", 0x21, 1, 0x40000},
        {"Winbond W49F002U", 0x21, 2, 0x40000},
        {"SGS-THOMSON M29F002T", 0x22, 0, 0x40000},
        {"AMD Am29F002NT", 0x22, 1, 0x40000},
        {"MXIC MX29F002T", 0x22, 2, 0x40000},
        {"EON EN29F002T", 0x22, 3, 0x40000},
        {"HYUNDAI HY29F002T", 0x22, 4, 0x40000},
        {"AMIC A290021T", 0x22, 5, 0x40000},
        {"Winbond W49V002", 0x22, 6, 0x40000},
        {"Intel 82802AA", 0x31, 0, 0x40000},
        {"Intel 82802AB", 0x31, 1, 0x80000},
        {"Intel 82802AC", 0x31, 2, 0x100000},
        {"SST 49LF002A", 0x32, 0, 0x40000},
        {"SST 49LF004", 0x32, 1, 0x80000},
        {"MOSEL V29C51004T/SYNCMOS F29C51004T", 0x33, 1, 0x80000},
        {"SST SST28SF040A", 0x34, 1, 0x80000},
        {"AMD 29F040B", 0x35, 0, 0x80000},
        {"MXIC 29F040", 0x35, 1, 0x80000},
        {"SST 49LF004A", 0x36, 1, 0x80000},
        {"ST M50FW040", 0x37, 1, 0x80000},
        {"SST 39SF040", 0x38, 1, 0x80000},
        {"EON EN29F040", 0x39, 1, 0x80000},
    };
    return parts;
}

// Only types 11h, 14h, 32h, 33h, 34h, 36h and 38h have a step, and for 11h and 14h the variant
// picks it: ATMEL AT29C020A (11h, variant 2) gives 256, SST SST39SF020 (14h, variant 2) gives
// 4096. Any other type falls to 1.
uint32_t step_of(const Part& part) {
    switch (part.type) {
    case 0x11: return part.variant == 2 ? 256 : 128;
    case 0x14: return part.variant == 0 || part.variant == 1 ? 512 : 4096;
    case 0x33: return 1024;
    case 0x34: return 256;
    case 0x32:
    case 0x36:
    case 0x38: return 4096;
    default: return 1;
    }
}

bool is_block_family(const Part& part) { return step_of(part) == 1; }

// Each byte advances a 32-bit linear congruential state that wraps modulo 2^32 and takes its bits
// 16 to 23; a byte whose low three bits are zero becomes FFh. Size does not change the sequence,
// so a short pattern is the start of a longer one with the same seed.
std::vector<uint8_t> pattern(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint32_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        const uint8_t value = static_cast<uint8_t>(state >> 16);
        bytes[i] = (value & 0x07) == 0 ? 0xFF : value;
    }
    return bytes;
}

// Chip offset o takes file byte o + file_size - chip_size, which puts the file's last byte on the
// chip's last: with a 512 KB chip and a 256 KB file, offset 7F000h takes file byte 3F000h. An
// offset below the file's start makes at() throw.
std::vector<uint8_t> after_file_write(std::vector<uint8_t> chip, const std::vector<uint8_t>& file, uint32_t offset,
                                      uint32_t length) {
    const uint32_t chip_size = static_cast<uint32_t>(chip.size());
    const uint32_t file_size = static_cast<uint32_t>(file.size());
    for (uint32_t o = offset; o < offset + length; ++o) chip.at(o) = file.at(o + file_size - chip_size);
    return chip;
}

// Region byte p takes work[p % 32768], counted from the region's start and not the chip's: a
// 9000h-byte region at 20000h puts work[3] at 28003h. Bytes past the end of a short buffer are
// FFh.
std::vector<uint8_t> after_buffer_write(std::vector<uint8_t> chip, const std::vector<uint8_t>& buffer, uint32_t offset,
                                        uint32_t length) {
    std::vector<uint8_t> work(32768, 0xFF);
    std::copy_n(buffer.begin(), std::min<size_t>(buffer.size(), work.size()), work.begin());
    for (uint32_t p = 0; p < length; ++p) chip.at(offset + p) = work[p % 32768];
    return chip;
}

// Sizes are compared first, then bytes; the offset prints as five hex digits, e.g. "offset 01234h
// holds 5Bh instead of 5Ah".
std::string first_difference(const std::vector<uint8_t>& real, const std::vector<uint8_t>& expected) {
    if (real.size() != expected.size())
        return "size " + std::to_string(real.size()) + " instead of " + std::to_string(expected.size());
    for (size_t i = 0; i < real.size(); ++i) {
        if (real[i] != expected[i]) {
            char text[80];
            std::snprintf(text, sizeof text, "offset %05zXh holds %02Xh instead of %02Xh", i, real[i], expected[i]);
            return text;
        }
    }
    return "";
}

namespace {

// The number that follows `label` on the line that starts with `line_start`.
uint64_t number_after(const std::string& record, const std::string& line_start, const std::string& label) {
    // line_start may match anywhere, not only where a line starts, and only its first occurrence
    // is read. A missing line throws with the whole record; a missing label gives 0; a label with
    // no digits after it makes std::stoull throw.
    const size_t line = record.find(line_start);
    if (line == std::string::npos) throw std::runtime_error("no \"" + line_start + "\" in the record:\n" + record);
    const size_t line_end = record.find('\n', line);
    const std::string text = record.substr(line, line_end - line) + ",";
    const size_t at = text.find(label);
    if (at == std::string::npos) return 0;
    return std::stoull(text.substr(at + label.size()));
}

}  // namespace

// The spaces around kind keep " erase " from matching inside "sector-erase".
uint64_t operation_count(const std::string& record, const std::string& kind) {
    return number_after(record, "chip operations:", " " + kind + " ");
}

uint64_t bus_writes(const std::string& record) { return number_after(record, "bus cycles:", " reads, "); }

uint64_t bracket_violations(const std::string& record) {
    return number_after(record, "bracket violations:", "bracket violations: ");
}

// rfind picks the latest change; its new value is the five characters after the next "-> ".
std::string last_lockout(const std::string& record) {
    const size_t at = record.rfind("remote lockout: ");
    if (at == std::string::npos) return "";
    const size_t arrow = record.find("-> ", at);
    return record.substr(arrow + 3, 5);
}

// 14 skips the label; std::stod stops at the first character past the number.
double virtual_seconds(const std::string& record) {
    const size_t at = record.find("virtual time: ");
    if (at == std::string::npos) throw std::runtime_error("no virtual time in the record:\n" + record);
    return std::stod(record.substr(at + 14));
}

// Initialising board_ from temp_ relies on temp_ being declared first in the class. Each setting
// becomes a "--set" pair, and a failed create throws with the tool's output.
EngineBoard::EngineBoard(const std::string& chip, const std::vector<std::string>& settings) : board_(temp_ / "board") {
    std::vector<std::string> argv{"vboard", "create", board_.string(), "--chip", chip};
    for (const std::string& setting : settings) {
        argv.push_back("--set");
        argv.push_back(setting);
    }
    const harness::RunResult created = harness::run(argv);
    if (created.exit_code != 0) throw std::runtime_error("vboard create failed: " + created.out + created.err);
}

void EngineBoard::load_chip(const std::vector<uint8_t>& bytes) const {
    harness::write_bytes(board_ / "flash.bin", bytes);
}

std::vector<uint8_t> EngineBoard::chip() const { return harness::read_bytes(board_ / "flash.bin"); }

// Offset and length go out as bare uppercase hex, e.g. 10000h as "10000"; extras follow the data
// path in the order given.
harness::RunResult EngineBoard::run_harness(uint32_t offset, uint32_t length, const char* source,
                                            const std::filesystem::path& data,
                                            const std::vector<std::string>& extra) const {
    char offset_text[16];
    char length_text[16];
    std::snprintf(offset_text, sizeof offset_text, "%X", offset);
    std::snprintf(length_text, sizeof length_text, "%X", length);
    std::vector<std::string> argv{"engine_harness", offset_text, length_text, source, data.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return harness::run(argv, {{"PYRELOAD_BOARD", board_.string()}});
}

// Both staged writers share source.bin, so each call replaces the bytes of the one before.
harness::RunResult EngineBoard::write_from_file(uint32_t offset, uint32_t length, const std::vector<uint8_t>& file,
                                                const std::vector<std::string>& extra) const {
    harness::write_bytes(temp_ / "source.bin", file);
    return run_harness(offset, length, "file", temp_ / "source.bin", extra);
}

harness::RunResult EngineBoard::write_from_buffer(uint32_t offset, uint32_t length, const std::vector<uint8_t>& buffer,
                                                  const std::vector<std::string>& extra) const {
    harness::write_bytes(temp_ / "source.bin", buffer);
    return run_harness(offset, length, "buffer", temp_ / "source.bin", extra);
}

// The path is passed untouched, so a named pipe is read as a pipe.
harness::RunResult EngineBoard::write_from_path(uint32_t offset, uint32_t length, const std::filesystem::path& path,
                                                const std::vector<std::string>& extra) const {
    return run_harness(offset, length, "file", path, extra);
}

std::string EngineBoard::run_record() const { return harness::read_text(board_ / "last-run.txt"); }

std::vector<uint8_t> EngineBoard::screen_cells() const { return harness::read_bytes(board_ / "last-screen.bin"); }

// Each cell is two bytes, character then attribute: row 22, column 3 is byte (22 * 80 + 3) * 2 =
// 3526. Every call reads the file again.
std::string EngineBoard::row_text(int row) const {
    const std::vector<uint8_t> cells = screen_cells();
    std::string text;
    for (int column = 0; column < 80; ++column) text += static_cast<char>(cells.at((row * 80 + column) * 2));
    return text;
}

uint8_t EngineBoard::attribute(int row, int column) const {
    const std::vector<uint8_t> cells = screen_cells();
    return cells.at((row * 80 + column) * 2 + 1);
}

std::string EngineBoard::screen_text() const {
    std::string text;
    for (int row = 0; row < 25; ++row) text += row_text(row) + "\n";
    return text;
}

}  // namespace engine_test
