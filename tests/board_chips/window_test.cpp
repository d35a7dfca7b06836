// A part smaller than the 1 MB window repeats there: commands and reads at
// any of its copies reach it.
#include "chip_rig.h"

namespace chips_test {
namespace {

constexpr uint32_t window = 0xFFF00000;

bool one_byte_commands(uint8_t type) {
    return type == 0x31 || type == 0x37 || type == 0x34 || type == 0x02 || type == 0x03 || type == 0x13;
}

TEST(Window, EveryCopyAnswersIdentification) {
    for (const board::PartInfo& part : board::all_parts()) {
        SCOPED_TRACE(part.name);
        ChipRig rig(part.name, {}, 0x42);
        bool eon = part.manufacturer == 0x1C;
        for (uint32_t base = window; base != 0; base += part.size) {
            board::FlashChip& chip = rig.chip();
            if (one_byte_commands(part.type)) {
                chip.write(base, 0x90);
            } else {
                chip.write(base + 0x5555, 0xAA);
                chip.write(base + 0x2AAA, 0x55);
                chip.write(base + 0x5555, 0x90);
            }
            EXPECT_EQ(chip.read(base + (eon ? 0x100 : 0)), part.manufacturer) << std::hex << base;
            EXPECT_EQ(chip.read(base + (eon ? 0x101 : 1)), part.device) << std::hex << base;
            chip.write(base, one_byte_commands(part.type) ? 0xFF : 0xF0);
            EXPECT_EQ(chip.read(base), 0x42);
        }
    }
}

TEST(Window, AProgramAtAHigherCopyLandsInThePart) {
    ChipRig rig("SST SST39SF020", {}, 0xFF);
    board::FlashChip& chip = rig.chip();
    chip.write(0xFFF05555, 0xAA);
    chip.write(0xFFF42AAA, 0x55);
    chip.write(0xFFF85555, 0xA0);
    chip.write(0xFFFE1234, 0x00);
    rig.wait_toggle(0x21234);
    EXPECT_EQ(rig.array[0x21234], 0x00);
    EXPECT_EQ(chip.read(0xFFF21234), 0x00);
    EXPECT_EQ(rig.observer.operations, (std::vector<Operation>{{"program", 0x21234, 1}}));
}

TEST(Window, ElevenBitPartsIgnoreTheHigherCommandBits) {
    // 5555h and 2AAAh arrive as 555h and 2AAh; the bits above A10 are don't-care.
    ChipRig rig("AMIC A290021T", {}, 0xFF);
    board::FlashChip& chip = rig.chip();
    chip.write(0xFFFE0555, 0xAA);
    chip.write(0xFFFEFAAA, 0x55);
    chip.write(0xFFFC7D55, 0x90);
    EXPECT_EQ(chip.read(0xFFFE0000), 0x37);
    EXPECT_EQ(chip.read(0xFFFE0001), 0x8C);

    // A 15-bit part does not take 555h for 5555h.
    ChipRig sst("SST SST39SF020", {}, 0xFF);
    sst.chip().write(0xFFFC0555, 0xAA);
    sst.chip().write(0xFFFC02AA, 0x55);
    sst.chip().write(0xFFFC0555, 0x90);
    EXPECT_EQ(sst.chip().read(0xFFFC0000), 0xFF);
}

}  // namespace
}  // namespace chips_test
