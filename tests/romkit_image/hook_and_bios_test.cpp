// The hook routines' bytes, and the main BIOS through decode_main_bios.
#include <gtest/gtest.h>

#include <vector>

#include "image_bytes.h"
#include "romkit/bios_segment.h"
#include "romkit/hook_code.h"
#include "romkit/image_build.h"
#include "romkit/romkit.h"

namespace {

using namespace image_bytes;

const std::vector<uint8_t> OPEN_ROUTINE = {0x66, 0x50, 0x52, 0x66, 0xB8, 0x4C, 0x38, 0x00, 0x80, 0xBA, 0xF8, 0x0C, 0x66,
                                           0xEF, 0xBA, 0xFE, 0x0C, 0xEC, 0x0C, 0x04, 0xEE, 0x5A, 0x66, 0x58, 0xCB};
const std::vector<uint8_t> CLOSE_ROUTINE = {0x66, 0x50, 0x52, 0x66, 0xB8, 0x4C, 0x38, 0x00, 0x80,
                                            0xBA, 0xF8, 0x0C, 0x66, 0xEF, 0xBA, 0xFE, 0x0C, 0xEC,
                                            0x24, 0xFB, 0xEE, 0x5A, 0x66, 0x58, 0xCB};

// Reads a far pointer stored in a record and copies `length` bytes from where it points. The
// offset word is at record+field and the segment word follows it at +2. The physical address is
// segment*16+offset, and at_phys maps it into the 128 KB view. For example, F000:C420 gives
// F0000h+C420h = FC420h, which is index 1C420h.
std::vector<uint8_t> routine_at(const std::vector<uint8_t>& memory, size_t record, size_t field, size_t length) {
    size_t at = at_phys(u16(memory, record + field + 2) * 16u + u16(memory, record + field));
    return std::vector<uint8_t>(memory.begin() + at, memory.begin() + at + length);
}

// hook_routine's result is copied into a vector so that it compares with the 25-byte expected
// tables as a whole.
TEST(HookCode, RoutinesAreTheBoardsWriteEnableCode) {
    auto open = romkit::hook_routine(true);
    auto close = romkit::hook_routine(false);
    EXPECT_EQ(std::vector<uint8_t>(open.begin(), open.end()), OPEN_ROUTINE);
    EXPECT_EQ(std::vector<uint8_t>(close.begin(), close.end()), CLOSE_ROUTINE);
}

// The record must hold in two copies: the decoded main BIOS, and the view a board has from the
// boot block alone. In that boot view everything below FC000h reads FFh, so the record and both
// routines have to sit in the top 16 KB.
TEST(HookCode, RecordPointsAtTheRoutinesInBothCopies) {
    auto rom = romkit::sample_image(0x40000);
    std::vector<uint8_t> bios;
    ASSERT_TRUE(romkit::decode_main_bios(rom, bios));
    // Each memory here is a 128 KB view of E0000h-FFFFFh.
    for (const auto& memory : {bios, boot_view(rom)}) {
        auto record = hook_record(memory);
        ASSERT_TRUE(record);
        // hook_record returns an offset within segment F000h, and that segment starts at index
        // 10000h of the view.
        size_t r = 0x10000 + *record;
        // Both pointers must carry segment F000h. This fixes the layout: close is an
        // offset/segment pair at +18/+20, and open is one at +24/+26.
        EXPECT_EQ(u16(memory, r + 20), 0xF000);
        EXPECT_EQ(u16(memory, r + 26), 0xF000);
        EXPECT_EQ(routine_at(memory, r, 18, 25), CLOSE_ROUTINE);
        EXPECT_EQ(routine_at(memory, r, 24, 25), OPEN_ROUTINE);
    }
}

// The padded routine is 1024 bytes long. The first 1024-25 = 999 bytes are 90h and the routine
// ends the block, so a call anywhere into the padding reaches the code.
TEST(HookCode, LongRoutinesRunThroughNopsIntoTheCode) {
    auto padded = romkit::hook_routine_padded(true, 1024);
    ASSERT_EQ(padded.size(), 1024u);
    // The padding check stops 25 bytes before the end.
    EXPECT_TRUE(std::all_of(padded.begin(), padded.end() - 25, [](uint8_t b) { return b == 0x90; }));
    EXPECT_EQ(std::vector<uint8_t>(padded.end() - 25, padded.end()), OPEN_ROUTINE);
    // A record may claim less than the code; the code stays whole.
    EXPECT_EQ(romkit::hook_routine_padded(false, 10), CLOSE_ROUTINE);
}

// The decoded main module must equal build_main_bios byte for byte for the same description. The
// model name, with its NUL, must sit at 1ECE0h of the 128 KB view, which is physical FECE0h.
TEST(MainBios, DecodesToTheBuiltBios) {
    romkit::ImageDesc desc;
    desc.model = "ABC-1";
    desc.version = "7.7";
    auto rom = romkit::build_image(desc);
    std::vector<uint8_t> bios;
    ASSERT_TRUE(romkit::decode_main_bios(rom, bios));
    EXPECT_EQ(bios, romkit::build_main_bios(desc));
    EXPECT_TRUE(text_at(bios, 0x1ECE0, std::string("ABC-1\0", 6)));
}

// Each of the four chip sizes must give an image of exactly that size whose main module decodes.
TEST(MainBios, SampleImagesForEveryChipSize) {
    for (uint32_t size : {0x20000u, 0x40000u, 0x80000u, 0x100000u}) {
        SCOPED_TRACE(size);
        auto rom = romkit::sample_image(size);
        ASSERT_EQ(rom.size(), size);
        std::vector<uint8_t> bios;
        ASSERT_TRUE(romkit::decode_main_bios(rom, bios));
        // The two checks read the same physical address, FECE0h. It is 1ECE0h in the decoded BIOS
        // view, and in the boot block it is 2CE0h, because the boot block's last 16 KB map to
        // FC000h.
        EXPECT_TRUE(text_at(bios, 0x1ECE0, std::string("VB-440LX\0", 9)));
        EXPECT_TRUE(text_at(rom, rom.size() - 0x4000 + 0x2CE0, std::string("VB-440LX\0", 9)));
    }
    // sample_image gives an empty image for sizes below 128 KB, above 1 MB, or between the listed
    // sizes, such as 30000h.
    EXPECT_TRUE(romkit::sample_image(0x10000).empty());
    EXPECT_TRUE(romkit::sample_image(0x200000).empty());
    EXPECT_TRUE(romkit::sample_image(0x30000).empty());
}

// One named way to damage an image. `name` labels the trace, and `apply` changes the image in
// place.
struct Spoil {
    const char* name;
    void (*apply)(std::vector<uint8_t>&);
};

// Each spoil changes a single thing in the sample's first module header, and decode_main_bios must
// then return false. Byte 0 is the header length, byte 1 its checksum, bytes 2-6 the method text,
// and bytes 15-18 the stamp that main_header expects to be 00 00 00 50h.
TEST(MainBios, RefusesWhatTheProgramWouldNotDecode) {
    const Spoil spoils[] = {
        {"header checksum", [](std::vector<uint8_t>& rom) { rom[1] ^= 1; }},
        {"header length 0", [](std::vector<uint8_t>& rom) { rom[0] = 0; }},
        {"stamp", [](std::vector<uint8_t>& rom) { rom[18] = 0x40; }},
        {"method", [](std::vector<uint8_t>& rom) { rom[5] = '6'; }},
        {"original larger than 128 KB",
         [](std::vector<uint8_t>& rom) {
             // Bytes 11-14 hold the original size, 131072 = 00020000h. Setting byte 13 to 3 makes
             // it 30000h = 196608, which is above 128 KB.
             rom[13] = 3;
             // Byte 13 rose by exactly 1, so raising the checksum byte by 1 keeps the header's
             // byte sum valid. The size is then the only fault.
             rom[1] += 1;
         }},
        {"cut inside the module", [](std::vector<uint8_t>& rom) { rom.resize(0x4000); }},
        {"empty", [](std::vector<uint8_t>& rom) { rom.clear(); }},
    };
    // Each spoil starts from a fresh 256 KB sample, so the damage never accumulates.
    for (const auto& s : spoils) {
        SCOPED_TRACE(s.name);
        auto rom = romkit::sample_image(0x40000);
        s.apply(rom);
        std::vector<uint8_t> bios;
        EXPECT_FALSE(romkit::decode_main_bios(rom, bios));
    }
}

}  // namespace
