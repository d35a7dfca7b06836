// The program itself on the board: what an update and a DMI change leave
// behind in the chip, the shadow and the run record.
#include <gtest/gtest.h>

#include "board/acpi_tables.h"
#include "board_fixture.h"
#include "romkit/romkit.h"

namespace {

using firmware_test::RigBoard;
using Bytes = std::vector<uint8_t>;

// Runs pyreload with PYRELOAD_BOARD set to the board's directory (path("") is the directory
// itself), passing the given arguments after the program name.
harness::RunResult pyreload(const RigBoard& board, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"pyreload"};
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::run(argv, {{"PYRELOAD_BOARD", board.path("")}});
}

TEST(ProgramRun, AnUpdateWithResetStaysInsideTheBracketAndRebootsIntoTheNewBios) {
    RigBoard board(harness::read_bytes(harness::build_path("samples/board256.rom")), "SST SST39SF020");
    const std::string rom = harness::build_path("samples/board256-new.rom").string();
    const auto result = pyreload(board, {"/AUTO:" + rom, "/C", "/RESET"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::string run = board.last_run();
    // The trailing newline in each search pins the end of the line, so a longer value after the
    // expected text would not match.
    EXPECT_NE(run.find("bracket violations: 0\n"), std::string::npos) << run;
    // Both lockout lines must appear: one raising the value to 0017h and one bringing it back to
    // 0000h.
    EXPECT_NE(run.find("remote lockout: 0000h -> 0017h\n"), std::string::npos) << run;
    EXPECT_NE(run.find("remote lockout: 0017h -> 0000h\n"), std::string::npos) << run;
    EXPECT_NE(run.find("reset: the keyboard controller pulsed the reset line\n"), std::string::npos) << run;
    EXPECT_EQ(run.find("fault: "), std::string::npos) << run;
    // The reboot found the spoiled CMOS checksum and the new main module.
    EXPECT_NE(board.boot_account().find("CMOS checksum wrong, defaults loaded"), std::string::npos)
        << board.boot_account();
    EXPECT_NE(board.boot_account().find("resets 1"), std::string::npos);
    const Bytes image = harness::read_bytes(rom);
    Bytes bios;
    ASSERT_TRUE(romkit::decode_main_bios(image, bios));
    Bytes shadow = board.shadow();
    const auto rsdp = board::find_rsdp(shadow);
    ASSERT_TRUE(rsdp);
    // The board rewrites the 20 RSDP bytes at boot; copying them back from the decoded BIOS, with
    // shadow index 0 at E0000h, leaves only the SMBIOS changes to undo before the whole shadow is
    // compared.
    std::copy_n(bios.begin() + (*rsdp - 0xE0000), 20, shadow.begin() + (*rsdp - 0xE0000));
    ASSERT_TRUE(firmware_test::undo_smbios(shadow, bios));
    EXPECT_TRUE(shadow == bios);
}

TEST(ProgramRun, ADmiChangeOnACombinedAreaGoesThroughTheSmiHandler) {
    RigBoard board(harness::read_bytes(harness::build_path("samples/combined256.rom")), "SST SST39SF020");
    const Bytes before = board.flash();
    const auto result = pyreload(board, {"/T0104:SER-123"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::string run = board.last_run();
    EXPECT_NE(run.find("SMI: DMI block of "), std::string::npos) << run;
    EXPECT_NE(run.find("chip operations: none\n"), std::string::npos) << run;
    const Bytes after = board.flash();
    // Only the combined area (FFFFA000h-FFFFBFFFh) changed, and it holds the new value.
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 0x3A000, before.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 0x3C000, after.end(), before.begin() + 0x3C000));
    const std::string area(after.begin() + 0x3A000, after.begin() + 0x3C000);
    // Length 8 keeps the terminating zero, so the stored value must end right after SER-123.
    EXPECT_NE(area.find(std::string("SER-123\0", 8)), std::string::npos);
}

}  // namespace
