/*
 * Builds the test model of DMI blocks and of the combined area's pages, and drives virtual boards
 * through external commands run by the harness. block_of writes blocks and items_of reads them
 * without the code under test, and dmi_record joins one DMI record from its pages. rom builds each
 * image description once and caches its path. A Board owns a temporary directory: its constructor
 * creates the board there, and later calls read its flash file and screen or program new chip
 * contents.
 */
#include "dmi_board_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace dmi_board {

Item text(uint16_t id, const std::string& value) {
    Bytes bytes(value.begin(), value.end());
    bytes.push_back(0);
    return {id, bytes};
}

Bytes block_of(const std::vector<Item>& items, uint8_t reserved, size_t size) {
    Bytes block(size, 0xFF);
    const char signature[] = "ADFD";
    std::memcpy(block.data(), signature, 4);
    size_t n = 8 + 4 * (items.size() + 1);
    size_t entry = 8;
    // Values are stored low byte first through at(), so an item list too large for `size` throws
    // instead of writing past the block.
    auto put16 = [&](size_t at, size_t value) {
        block.at(at) = uint8_t(value);
        block.at(at + 1) = uint8_t(value >> 8);
    };
    for (const Item& item : items) {
        block.at(entry) = uint8_t(item.id >> 8);
        block.at(entry + 1) = uint8_t(item.id);
        put16(entry + 2, n);
        for (uint8_t byte : item.value) block.at(n++) = byte;
        entry += 4;
    }
    block.at(entry) = 0;
    block.at(entry + 1) = 0;
    put16(entry + 2, n);
    put16(4, n);
    block[7] = reserved;
    block[6] = 0;
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = uint8_t(sum + block[i]);
    // 100h minus the sum makes the first n bytes add up to 0. A sum of 0 gives 100h, which the
    // cast turns back into 0.
    block[6] = uint8_t(0x100 - sum);
    return block;
}

std::vector<Item> items_of(const Bytes& block) {
    std::vector<Item> items;
    // The loop stops at the zero end entry or when fewer than 8 bytes remain, since each step also
    // reads the next entry's offset.
    for (size_t e = 8; e + 8 <= block.size() && (block[e] || block[e + 1]); e += 4) {
        uint16_t id = uint16_t(block[e] << 8 | block[e + 1]);
        size_t from = block[e + 2] | block[e + 3] << 8;
        size_t to = block[e + 6] | block[e + 7] << 8;
        if (!(id & 0x80)) {
            // A string ends after its 0 byte, searched no further than the block's end. An item
            // whose bounds fall outside the block or run backwards ends the reading.
            to = from;
            while (to < block.size() && block[to]) ++to;
            ++to;
        }
        if (from > block.size() || to > block.size() || to < from) break;
        items.push_back({id, Bytes(block.begin() + long(from), block.begin() + long(to))});
    }
    return items;
}

std::filesystem::path rom(const std::string& description) {
    // The directory and cache are static, so images last for the whole test process and a repeated
    // description returns the same file without a rebuild. Names count up with the cache size:
    // image0, image1 and so on.
    static harness::TempDir dir;
    static std::map<std::string, std::filesystem::path> built;
    auto found = built.find(description);
    if (found != built.end()) return found->second;
    const std::string name = "image" + std::to_string(built.size());
    harness::write_text(dir / (name + ".ini"), description);
    const std::filesystem::path out = dir / (name + ".rom");
    harness::RunResult result = harness::run({"romkit", "build", (dir / (name + ".ini")).string(), "-o", out.string()});
    EXPECT_EQ(result.exit_code, 0) << description << result.err;
    built[description] = out;
    return out;
}

// offset + length must lie within bytes; nothing here checks it.
Bytes slice(const Bytes& bytes, size_t offset, size_t length) {
    return Bytes(bytes.begin() + long(offset), bytes.begin() + long(offset + length));
}

void put(Bytes& bytes, size_t offset, const Bytes& part) {
    std::copy(part.begin(), part.end(), bytes.begin() + long(offset));
}

Bytes dmi_record(const Bytes& area) {
    Bytes data;
    for (size_t page = 0; page < area.size() / 256; ++page) {
        if (area[page * 256] != 4) continue;
        const size_t count = area[page * 256 + 4];
        // Each page gives byte 1's count of bytes from offset 8. The page count is cut at the
        // area's end, and only the first type-4 page starts a record.
        for (size_t p = page; p < page + count && p < area.size() / 256; ++p) {
            const size_t from = p * 256 + 8;
            data.insert(data.end(), area.begin() + long(from), area.begin() + long(from + area[p * 256 + 1]));
        }
        break;
    }
    return data;
}

Board::Board(const std::filesystem::path& image, const std::string& chip) : board_(temp_ / "board") {
    std::vector<std::string> create = {"vboard", "create", board_.string(), "--image", image.string()};
    // An empty chip name leaves the board tool's default part.
    if (!chip.empty()) create.insert(create.end(), {"--chip", chip});
    harness::RunResult created = harness::run(create);
    EXPECT_EQ(created.exit_code, 0) << created.err;
}

harness::RunResult Board::pyreload(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "pyreload");
    // The program's name becomes the first argument, and the board directory is passed through the
    // environment.
    return harness::run(arguments, {{"PYRELOAD_BOARD", board_.string()}});
}

Bytes Board::chip() const { return harness::read_bytes(board_ / "flash.bin"); }

void Board::program(const Bytes& chip) const {
    // The new contents go through a file in the temporary directory to the board tool's program
    // command.
    harness::write_bytes(temp_ / "programmed.bin", chip);
    harness::RunResult done = harness::run({"vboard", "program", board_.string(), (temp_ / "programmed.bin").string()});
    EXPECT_EQ(done.exit_code, 0) << done.err;
}

std::vector<std::string> Board::rows() const {
    std::vector<std::string> rows = harness::screen_rows(board_);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::string Board::run_record() const { return harness::read_text(board_ / "last-run.txt"); }

}  // namespace dmi_board
