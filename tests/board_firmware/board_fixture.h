#pragma once
// Boards in temporary directories, made with vboard from romkit images, and
// runs of the board rig on them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "romkit/image_build.h"
#include "support/harness.h"

namespace firmware_test {

class RigBoard {
public:
    // A board holding `desc`'s image on `chip`, with extra board.ini settings.
    explicit RigBoard(const romkit::ImageDesc& desc = {}, const std::string& chip = "SST SST39SF020",
                      const std::vector<std::string>& settings = {});
    // A board holding a ROM file as it stands.
    RigBoard(const std::vector<uint8_t>& image, const std::string& chip);

    // Runs the rig with these steps; result lines are in `out`.
    harness::RunResult run(const std::vector<std::string>& steps) const;
    std::vector<std::string> lines(const std::vector<std::string>& steps) const;

    std::vector<uint8_t> flash() const { return harness::read_bytes(dir_ / "board" / "flash.bin"); }
    std::vector<uint8_t> shadow() const { return harness::read_bytes(dir_ / "board" / "shadow.bin"); }
    std::string last_run() const { return harness::read_text(dir_ / "board" / "last-run.txt"); }
    std::string boot_account() const { return harness::read_text(dir_ / "board" / "boot.txt"); }
    std::string path(const std::string& name) const { return (dir_ / "board" / name).string(); }
    const std::vector<uint8_t>& image() const { return image_; }
    harness::RunResult vboard(const std::vector<std::string>& words) const;

private:
    harness::TempDir dir_;
    void create(const std::string& chip, const std::vector<std::string>& settings);
    std::vector<uint8_t> image_;
};

std::vector<std::string> split_lines(const std::string& text);

// Boot's SMBIOS entry point and table in `shadow` replaced by the bytes of
// `before` (the same E0000h-FFFFFh as a BIOS image holds it); false when
// boot left no table.
bool undo_smbios(std::vector<uint8_t>& shadow, const std::vector<uint8_t>& before);

// A byte as the rig prints it.
std::string hex_byte(uint8_t value);
// The rig's step that reads the byte at `phys`.
std::string read_step(uint32_t phys);

}  // namespace firmware_test
