#pragma once
// Virtual boards carrying romkit images, pyreload runs on them, and an
// independent model of the DMI block and of the combined area's pages.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace dmi_board {

using Bytes = std::vector<uint8_t>;

struct Item {
    uint16_t id;
    Bytes value;
    bool operator==(const Item&) const = default;
};

// A string item: its text and the 0 byte behind it.
Item text(uint16_t id, const std::string& value);

// A DMI block holding `items` in the given order: header, index, data,
// checksum, `reserved` in byte 7, FFh behind the used length up to `size`.
Bytes block_of(const std::vector<Item>& items, uint8_t reserved = 0xFF, size_t size = 4096);

// The items of a block as the board firmware reads them (for messages).
std::vector<Item> items_of(const Bytes& block);

// The ROM file romkit builds from a description; each description once per test run.
std::filesystem::path rom(const std::string& description);

Bytes slice(const Bytes& bytes, size_t offset, size_t length);
void put(Bytes& bytes, size_t offset, const Bytes& part);

// Combined DMI/ESCD area: the data of the first DMI record, put together from its pages.
Bytes dmi_record(const Bytes& area);

// A board in a temporary directory; the default part holds the image.
class Board {
public:
    // The default part unless `chip` names another.
    explicit Board(const std::filesystem::path& image, const std::string& chip = "");

    harness::RunResult pyreload(std::vector<std::string> arguments) const;
    Bytes chip() const;
    // Puts new bytes into the chip as an external programmer would.
    void program(const Bytes& chip) const;
    // Rows of the last screen from the first to the last one written, trailing blanks cut.
    std::vector<std::string> rows() const;
    std::string run_record() const;
    std::filesystem::path file(const std::string& name) const { return temp_ / name; }

private:
    harness::TempDir temp_;
    std::filesystem::path board_;
};

}  // namespace dmi_board
