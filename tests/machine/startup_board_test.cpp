// The start-up checks on virtual boards: each failure's message and exit
// code, and the boards that pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/board_run.h"

namespace {

// image is appended to "size = 256K\n" to form the description given to build_rom. knobs are extra
// arguments for create_board. message is the whole expected standard output.
struct StartupCase {
    const char* name;
    const char* image;  // description lines beside the size
    std::vector<std::string> knobs;
    int code;
    const char* message;
};

// Every case builds its own ROM and board in a fresh temporary directory. The test expects the run
// to stop with the given code and message, to write no dump file, and to leave flash.bin byte for
// byte as it was.
TEST(StartupOnBoard, EachFailureEndsWithItsMessageAndCodeAndLeavesTheChipAlone) {
    const std::vector<StartupCase> cases = {
        {"A20 stuck", "", {"--set", "a20=stuck"}, 12, "\n ERROR! A20GATE is off."},
        {"virtual-8086 mode",
         "",
         {"--set", "cpu_mode=v86"},
         13,
         "\n ERROR! This Program can't run under protected Mode."},
        {"no hook record", "hook = none\n", {}, 71, "\n ERROR! Can't Find System BIOS' Hook."},
        {"hook version 0100h before a good record",
         "hook_version = 0x0100\nhook_extra = yes\n",
         {},
         71,
         "\n ERROR! Can't Find System BIOS' Hook."},
        {"close routine of 1025 bytes",
         "hook_close_length = 1025\n",
         {},
         71,
         "\n ERROR! Can't Find System BIOS' Hook."},
        {"open routine of 1025 bytes", "hook_open_length = 1025\n", {}, 71, "\n ERROR! Can't Find System BIOS' Hook."},
        {"hook record at an odd offset", "hook_odd = yes\n", {}, 71, "\n ERROR! Can't Find System BIOS' Hook."},
        {"no RSDP", "rsdp = no\n", {}, 71, "\n ERROR! Can't Find SMI PORT"},
        {"RSDP off its 16-byte boundary", "rsdp_shift = 8\n", {}, 71, "\n ERROR! Can't Find SMI PORT"},
        {"no RSDT", "rsdt = no\n", {}, 71, "\n ERROR! Can't Find SMI PORT"},
        {"no FACP", "facp = none\n", {}, 71, "\n ERROR! Can't Find SMI PORT"},
        {"lockout service absent",
         "",
         {"--set", "lockout_service=absent"},
         75,
         "\n ERROR! BIOS doesn't support remote lockout functions."},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.name);
        harness::TempDir dir;
        // All boards share the same chip and a 256 KB image; only the lines in c.image differ.
        const auto rom = board_run::build_rom(dir, "image", std::string("size = 256K\n") + c.image);
        std::vector<std::string> args = {"--chip", "SST SST39SF020", "--image", rom.string()};
        args.insert(args.end(), c.knobs.begin(), c.knobs.end());
        const auto board = board_run::create_board(dir, args);
        // This snapshot is taken before the run so the test can show the failing start-up left the
        // chip untouched.
        const auto flash_before = harness::read_bytes(board / "flash.bin");
        const auto run = board_run::pyreload(board, {"/DUMP:" + (dir / "dump.bin").string()});
        EXPECT_EQ(run.exit_code, c.code) << run.err;
        EXPECT_EQ(run.out, c.message);
        // The /DUMP target must not exist, because the run ends before anything is saved.
        EXPECT_FALSE(std::filesystem::exists(dir / "dump.bin"));
        EXPECT_EQ(harness::read_bytes(board / "flash.bin"), flash_before);
    }
}

// A 1024-byte close routine passes here while 1025 fails above, which pins the limit. An FACP in
// third place, either hook kind and a mono display all have to reach a full save.
TEST(StartupOnBoard, BoardsThatPass) {
    struct PassCase {
        const char* name;
        const char* image;
        std::vector<std::string> knobs;
    };
    const std::vector<PassCase> cases = {
        {"copy-mode hook", "hook = copy\n", {}},
        {"in-place hook", "hook = inplace\n", {}},
        {"close routine of 1024 bytes", "hook_close_length = 1024\n", {}},
        {"FACP as third RSDT entry", "facp = third\n", {}},
        {"mono board", "", {"--set", "video=mono"}},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        harness::TempDir dir;
        const auto rom = board_run::build_rom(dir, "image", std::string("size = 256K\n") + c.image);
        std::vector<std::string> args = {"--chip", "SST SST39SF020", "--image", rom.string()};
        args.insert(args.end(), c.knobs.begin(), c.knobs.end());
        const auto board = board_run::create_board(dir, args);
        const auto run = board_run::pyreload(board, {"/DUMP:" + (dir / "dump.bin").string()});
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        // A mono board shows only what was written at B000h.
        EXPECT_EQ(board_run::row(board, 0), "Flash Memory: SST SST39SF020");
        EXPECT_EQ(board_run::row(board, 2), "   BIOS Saved Successfully");
        // The dump must equal the flash contents exactly.
        EXPECT_EQ(harness::read_bytes(dir / "dump.bin"), harness::read_bytes(board / "flash.bin"));
    }
}

}  // namespace
