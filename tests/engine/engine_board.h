#pragma once
// A virtual board in a temporary directory with one flash part, and runs of
// the engine harness on it.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace engine_test {

struct Part {
    const char* name;
    uint16_t type;
    uint16_t variant;
    uint32_t size;
};

inline void PrintTo(const Part& part, std::ostream* os) { *os << part.name; }

// A part's name as a test name: letters and digits, the rest "_".
std::string test_name(const char* part_name);

// Every named part, grouped by its chip type.
const std::vector<Part>& parts_with_algorithm();

// The erase or page step a region of this part must keep; 1 for the block families.
uint32_t step_of(const Part& part);
bool is_block_family(const Part& part);

// Bytes that vary from offset to offset, about one in eight of them FFh.
std::vector<uint8_t> pattern(uint32_t size, uint32_t seed);

// The chip after [offset, offset + length) was written from a ROM file
// (aligned with the chip at the top) or from a 32 KB work buffer.
std::vector<uint8_t> after_file_write(std::vector<uint8_t> chip, const std::vector<uint8_t>& file, uint32_t offset,
                                      uint32_t length);
std::vector<uint8_t> after_buffer_write(std::vector<uint8_t> chip, const std::vector<uint8_t>& buffer, uint32_t offset,
                                        uint32_t length);

// "" when equal, else where and how the two first differ.
std::string first_difference(const std::vector<uint8_t>& real, const std::vector<uint8_t>& expected);

// Readings of a run's record (last-run.txt).
uint64_t operation_count(const std::string& record, const std::string& kind);  // "program", "sector-erase", ...
uint64_t bus_writes(const std::string& record);
uint64_t bracket_violations(const std::string& record);
// The value of the last remote-lockout change, e.g. "0000h"; "" when none was recorded.
std::string last_lockout(const std::string& record);
double virtual_seconds(const std::string& record);

class EngineBoard {
public:
    explicit EngineBoard(const std::string& chip, const std::vector<std::string>& settings = {});

    void load_chip(const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> chip() const;

    // extra: "no-erase", "file-size=HEX"
    harness::RunResult write_from_file(uint32_t offset, uint32_t length, const std::vector<uint8_t>& file,
                                       const std::vector<std::string>& extra = {}) const;
    harness::RunResult write_from_buffer(uint32_t offset, uint32_t length, const std::vector<uint8_t>& buffer,
                                         const std::vector<std::string>& extra = {}) const;

    // The ROM file at `path` as it is (a named pipe, say).
    harness::RunResult write_from_path(uint32_t offset, uint32_t length, const std::filesystem::path& path,
                                       const std::vector<std::string>& extra = {}) const;
    const std::filesystem::path& scratch() const { return temp_.path(); }

    std::string run_record() const;
    // The 80 characters of a row of the last screen, and a cell's attribute.
    std::string row_text(int row) const;
    uint8_t attribute(int row, int column) const;
    std::string screen_text() const;
    // The 4000 bytes of the last screen: character, attribute, cell by cell.
    std::vector<uint8_t> screen_cells() const;

private:
    harness::RunResult run_harness(uint32_t offset, uint32_t length, const char* source,
                                   const std::filesystem::path& data, const std::vector<std::string>& extra) const;

    harness::TempDir temp_;
    std::filesystem::path board_;
};

}  // namespace engine_test
