// Each description option gives the image the defect it names, read here
// straight from the bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image_bytes.h"
#include "romkit/romkit.h"

namespace {

using namespace image_bytes;

// One built image, with the two 128 KB views that hold segment F000h for the checks to inspect.
struct Rom {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> bios;  // decoded main BIOS; empty when none decodes
    std::vector<uint8_t> boot;  // the boot block's 128 KB view
};

// Builds the image, then decodes the main BIOS and takes the boot view. Images under 128 KB get
// neither, and a failed decode leaves bios empty, so in_both stops at its size check.
Rom make(const std::string& desc) {
    Rom rom;
    harness::RunResult r;
    rom.bytes = build_rom(desc, &r);
    EXPECT_EQ(r.exit_code, 0) << desc << "\n" << r.err;
    if (rom.bytes.size() < 0x20000) return rom;
    if (!romkit::decode_main_bios(rom.bytes, rom.bios)) rom.bios.clear();
    rom.boot = boot_view(rom.bytes);
    return rom;
}

// Both copies of segment F000h: the main BIOS's and the boot block's.
void in_both(const Rom& rom, const std::function<void(const std::vector<uint8_t>&)>& check) {
    // A fatal failure here returns only from in_both, so the boot-block check is skipped as well,
    // but the calling case goes on.
    ASSERT_EQ(rom.bios.size(), 0x20000u);
    {
        SCOPED_TRACE("main BIOS");
        check(rom.bios);
    }
    SCOPED_TRACE("boot block");
    check(rom.boot);
}

// Reads a 16-bit field of the flash hook record. The record's offset lies inside segment F000h,
// the upper 64 KB of the view, hence the added 0x10000. Returns 0 when there is no record.
uint16_t hook_field(const std::vector<uint8_t>& m, size_t field) {
    auto at = hook_record(m);
    EXPECT_TRUE(at);
    return at ? u16(m, 0x10000 + *at + field) : 0;
}

// Follows the RSDP to the RSDT. The RSDT address is at RSDP offset 16 and the table length at
// offset 4. Entries of 4 bytes each follow the 36-byte header, so a length of 52 gives (52 - 36) /
// 4 = 4 entries.
std::vector<uint32_t> rsdt_entries(const std::vector<uint8_t>& m) {
    auto p = rsdp(m);
    EXPECT_TRUE(p);
    if (!p) return {};
    size_t rsdt = at_phys(u32(m, 0x10000 + *p + 16));
    EXPECT_TRUE(text_at(m, rsdt, "RSDT"));
    std::vector<uint32_t> entries;
    for (uint32_t i = 0; i < (u16(m, rsdt + 4) - 36u) / 4; ++i) entries.push_back(u32(m, rsdt + 36 + 4 * i));
    return entries;
}

// An entry points at the FACP when the table it points to starts with that signature.
bool is_facp(const std::vector<uint8_t>& m, uint32_t phys) { return text_at(m, at_phys(phys), "FACP"); }

// Decompression pages count 4 KB units down from the top. FFF9h is 10000h - FFF9h = 7 pages, so
// the block starts 0x7000 bytes below the image end.
size_t decomp_offset(const Rom& rom) { return rom.bytes.size() - 0x7000; }  // default page FFF9h

struct DefectCase {
    const char* name;
    const char* desc;
    std::function<void(const Rom&)> check;
};

// Built once. Each case gives a description and checks the bytes that description should produce.
const std::vector<DefectCase>& cases() {
    static const std::vector<DefectCase> table = {
        {"default hook is a copy-mode record", "",
         [](const Rom& r) {
             in_both(r, [](auto& m) {
                 // Field 16 is the version, 22 the close routine length and 28 the open routine
                 // length.
                 EXPECT_EQ(hook_field(m, 16), 0x0101);
                 EXPECT_EQ(hook_field(m, 22), 25);
                 EXPECT_EQ(hook_field(m, 28), 25);
             });
         }},
        {"no hook record", "hook = none",
         [](const Rom& r) {
             in_both(r, [](auto& m) {
                 // Every byte offset is tried, even and odd; 10 is the length of the signature.
                 for (size_t i = 0; i + 10 <= m.size(); ++i) ASSERT_FALSE(text_at(m, i, "VORN_FLASH")) << i;
             });
         }},
        {"hook version 0100h", "hook_version = 0100h",
         [](const Rom& r) { in_both(r, [](auto& m) { EXPECT_EQ(hook_field(m, 16), 0x0100); }); }},
        {"in-place hook", "hook = inplace",
         [](const Rom& r) { in_both(r, [](auto& m) { EXPECT_EQ(hook_field(m, 16), 0x0201); }); }},
        {"close routine of 1025 bytes", "hook_close_length = 1025",
         [](const Rom& r) {
             in_both(r, [](auto& m) {
                 ASSERT_EQ(hook_field(m, 22), 1025);
                 // Fields 20 and 18 are the close routine's segment and offset, and segment * 16 +
                 // offset is its physical address.
                 size_t at = at_phys(hook_field(m, 20) * 16u + hook_field(m, 18));
                 // The routine is filled with 0x90, the x86 NOP, and its last byte, at offset 1024
                 // of 1025, is 0xCB, the x86 far return.
                 for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(m[at + i], 0x90) << i;
                 EXPECT_EQ(m[at + 1000], 0x66);
                 EXPECT_EQ(m[at + 1024], 0xCB);
             });
         }},
        {"open routine of 1024 bytes", "hook_open_length = 1024",
         [](const Rom& r) { in_both(r, [](auto& m) { EXPECT_EQ(hook_field(m, 28), 1024); }); }},
        {"record at an odd offset", "hook_odd = yes",
         [](const Rom& r) {
             in_both(r, [](auto& m) {
                 // hook_record must not find the record, yet it must exist at some odd offset in
                 // the segment.
                 EXPECT_FALSE(hook_record(m));
                 bool odd = false;
                 for (size_t off = 1; off < 0x10000; off += 2) odd |= text_at(m, 0x10000 + off, "VORN_FLASH");
                 EXPECT_TRUE(odd);
             });
         }},
        {"bad record with a good one behind it", "hook_version = 0100h\nhook_extra = yes",
         [](const Rom& r) {
             in_both(r, [](auto& m) {
                 auto first = hook_record(m);
                 ASSERT_TRUE(first);
                 // The first record found is the bad one, with version 0100h.
                 EXPECT_EQ(u16(m, 0x10000 + *first + 16), 0x0100);
                 bool good_later = false;
                 // 0xFFEE is the last even offset that still leaves room for the version field at
                 // +16 inside the 64 KB segment.
                 for (size_t off = *first + 2; off <= 0xFFEE; off += 2)
                     good_later |= text_at(m, 0x10000 + off, "VORN_FLASH") && u16(m, 0x10000 + off + 16) == 0x0101;
                 EXPECT_TRUE(good_later);
             });
         }},
        {"ACPI tables lead to port B2h with valid checksums", "",
         [](const Rom& r) {
             in_both(r, [](auto& m) {
                 auto p = rsdp(m);
                 ASSERT_TRUE(p);
                 // The RSDP checksum covers its first 20 bytes, and the RSDT checksum covers its
                 // full length, taken from offset 4.
                 EXPECT_EQ(sum8(m, 0x10000 + *p, 20), 0);
                 size_t rsdt = at_phys(u32(m, 0x10000 + *p + 16));
                 EXPECT_EQ(sum8(m, rsdt, u32(m, rsdt + 4)), 0);
                 auto e = rsdt_entries(m);
                 ASSERT_FALSE(e.empty());
                 ASSERT_TRUE(is_facp(m, e[0]));
                 // 116 is the FACP length these images use. Offset 48 of that table is the SMI
                 // command port.
                 EXPECT_EQ(u32(m, at_phys(e[0]) + 4), 116u);
                 EXPECT_EQ(sum8(m, at_phys(e[0]), 116), 0);
                 EXPECT_EQ(u32(m, at_phys(e[0]) + 48), 0xB2u);
             });
         }},
        {"no RSDP", "rsdp = no", [](const Rom& r) { in_both(r, [](auto& m) { EXPECT_FALSE(rsdp(m)); }); }},
        {"RSDP off its 16-byte boundary", "rsdp_shift = 8",
         [](const Rom& r) {
             in_both(r, [](auto& m) {
                 // An RSDP is found only on a 16-byte boundary, so the scan looks at offsets 8
                 // past each boundary.
                 EXPECT_FALSE(rsdp(m));
                 bool shifted = false;
                 for (size_t off = 8; off < 0x10000; off += 16) shifted |= text_at(m, 0x10000 + off, "RSD PTR ");
                 EXPECT_TRUE(shifted);
             });
         }},
        {"no RSDT", "rsdt = no",
         [](const Rom& r) {
             in_both(r, [](auto& m) {
                 auto p = rsdp(m);
                 ASSERT_TRUE(p);
                 // The RSDP still holds an address, but no RSDT signature is there.
                 EXPECT_FALSE(text_at(m, at_phys(u32(m, 0x10000 + *p + 16)), "RSDT"));
             });
         }},
        {"no FACP", "facp = none",
         [](const Rom& r) {
             in_both(r, [](auto& m) {
                 auto e = rsdt_entries(m);
                 EXPECT_FALSE(e.empty());
                 // Entries remain, but none of them is an FACP.
                 for (uint32_t a : e) EXPECT_FALSE(is_facp(m, a));
             });
         }},
        {"FACP as the third entry", "facp = third",
         [](const Rom& r) {
             in_both(r, [](auto& m) {
                 auto e = rsdt_entries(m);
                 ASSERT_EQ(e.size(), 3u);
                 EXPECT_FALSE(is_facp(m, e[0]));
                 EXPECT_FALSE(is_facp(m, e[1]));
                 ASSERT_TRUE(is_facp(m, e[2]));
                 // The FACP, now the third entry, still names port B2h.
                 EXPECT_EQ(u16(m, at_phys(e[2]) + 48), 0xB2);
             });
         }},
        {"another SMI port", "smi_port = 00B3h",
         [](const Rom& r) {
             // The first entry's port field follows smi_port.
             in_both(r, [](auto& m) { EXPECT_EQ(u16(m, at_phys(rsdt_entries(m).at(0)) + 48), 0xB3); });
         }},
        {"main module checksum byte right behind it", "",
         [](const Rom& r) {
             size_t m = main_header(r.bytes).value();
             // The header-size byte plus the packed size plus 3 spans the header (h + 2 bytes),
             // the data and the end byte. The checksum byte follows that range.
             size_t range = r.bytes[m] + u32(r.bytes, m + 7) + 3;
             EXPECT_EQ(r.bytes[m + range], sum8(r.bytes, m, range));
         }},
        {"wrong main-module checksum byte", "main_checksum = wrong",
         [](const Rom& r) {
             size_t m = main_header(r.bytes).value();
             size_t range = r.bytes[m] + u32(r.bytes, m + 7) + 3;
             EXPECT_NE(r.bytes[m + range], sum8(r.bytes, m, range));
         }},
        {"main header off its 8 KB boundary", "main_offset = 1000h",
         [](const Rom& r) {
             // Off the 8 KB boundary main_header finds nothing, although the header is there at
             // 1000h, with its method at +2 and its stamp at +15.
             EXPECT_FALSE(main_header(r.bytes));
             EXPECT_TRUE(text_at(r.bytes, 0x1002, "-lh5-"));
             EXPECT_EQ(u32(r.bytes, 0x100F), 0x50000000u);
         }},
        {"no main module", "main_module = no",
         [](const Rom& r) {
             EXPECT_FALSE(main_header(r.bytes));
             // Every -lh5- header present must carry some other stamp; i + 15 to i + 18 is where
             // the stamp sits.
             for (size_t i = 0; i + 19 <= r.bytes.size(); ++i)
                 if (text_at(r.bytes, i + 2, "-lh5-")) {
                     EXPECT_NE(u32(r.bytes, i + 15), 0x50000000u) << i;
                 }
         }},
        {"main module with another stamp", "main_stamp = 40000000h",
         [](const Rom& r) {
             EXPECT_FALSE(main_header(r.bytes));
             EXPECT_TRUE(text_at(r.bytes, 2, "-lh5-"));
             // Byte 18 is the top byte of the little-endian stamp at 15.
             EXPECT_EQ(r.bytes[18], 0x40);
         }},
        {"main module behind another -lh5- module", "modules_offset = 0\nmain_offset = 2000h",
         [](const Rom& r) {
             EXPECT_TRUE(text_at(r.bytes, 2, "-lh5-"));
             EXPECT_NE(u32(r.bytes, 15), 0x50000000u);
             // main_header passes over the module at 0, which has the wrong stamp, and finds the
             // main one at 2000h.
             EXPECT_EQ(main_header(r.bytes), size_t(0x2000));
         }},
        {"checksum range of 128 KB or more", "main_filler = random",
         [](const Rom& r) {
             size_t m = main_header(r.bytes).value();
             // Random filler does not compress, so the checksum range reaches 128 KB.
             EXPECT_GE(r.bytes[m] + u32(r.bytes, m + 7) + 3, 0x20000u);
         }},
        {"default decompression block and *BBSS* record", "",
         [](const Rom& r) {
             size_t d = decomp_offset(r);
             ASSERT_TRUE(text_at(r.bytes, d, "= Ziviz Decompression Bios ="));
             // The *BBSS* record sits 40h into the block. Field 18 is the DMI page. FFFBh and
             // FFFAh lie 5 and 6 pages below the top, each with size 1000h; in a 256 KB image
             // these are 3B000h and 3A000h, where the split layout puts DMI and ESCD.
             size_t b = d + 0x40;
             ASSERT_TRUE(text_at(r.bytes, b, "*BBSS*"));
             EXPECT_EQ(u16(r.bytes, b + 14), 0xFFFF);
             EXPECT_EQ(u16(r.bytes, b + 18), 0xFFFB);
             EXPECT_EQ(u16(r.bytes, b + 20), 0x1000);
             EXPECT_EQ(u16(r.bytes, b + 22), 0xFFFA);
             EXPECT_EQ(u16(r.bytes, b + 24), 0x1000);
             EXPECT_EQ(u16(r.bytes, b + 26), 0xFFFC);
             // By default, no *BBSN* record sits in any 16-byte slot of the block.
             for (size_t at = 0; at < 4096; at += 16) EXPECT_FALSE(text_at(r.bytes, d + at, "*BBSN*"));
         }},
        {"marker off its 4 KB boundary", "marker_shift = 800h",
         [](const Rom& r) {
             // The top 64 KB is checked at every 4 KB step.
             for (size_t at = r.bytes.size() - 0x10000; at < r.bytes.size(); at += 0x1000)
                 EXPECT_FALSE(text_at(r.bytes, at, "= Ziviz Decompression Bios =")) << at;
             EXPECT_TRUE(text_at(r.bytes, decomp_offset(r) + 0x800, "= Ziviz Decompression Bios ="));
         }},
        {"no marker", "marker = no",
         [](const Rom& r) {
             for (size_t at = 0; at + 28 <= r.bytes.size(); ++at)
                 ASSERT_FALSE(text_at(r.bytes, at, "= Ziviz Decompression Bios =")) << at;
         }},
        {"*BBSS* record with a bad tail before a good one", "bbss_tail = 00FFh",
         [](const Rom& r) {
             size_t d = decomp_offset(r);
             ASSERT_TRUE(text_at(r.bytes, d + 0x40, "*BBSS*"));
             // The first record's field at 14 holds FFh, 00h, read as 00FFh; a second record 20h
             // further on holds FFFFh.
             EXPECT_EQ(r.bytes[d + 0x40 + 14], 0xFF);
             EXPECT_EQ(r.bytes[d + 0x40 + 15], 0x00);
             ASSERT_TRUE(text_at(r.bytes, d + 0x60, "*BBSS*"));
             EXPECT_EQ(u16(r.bytes, d + 0x60 + 14), 0xFFFF);
         }},
        {"*BBSS* record off its 16-byte grid", "bbss_offset = 8",
         [](const Rom& r) {
             size_t d = decomp_offset(r);
             EXPECT_TRUE(text_at(r.bytes, d + 8, "*BBSS*"));
             // Nothing is found at 16-byte steps: the record exists only at +8.
             for (size_t at = 0; at < 4096; at += 16) EXPECT_FALSE(text_at(r.bytes, d + at, "*BBSS*"));
         }},
        {"two decompression blocks, the upper one unusable", "decomp_page = FFF0h\ndecoy_block = yes",
         [](const Rom& r) {
             // decomp_page FFF0h is 16 pages, 10000h bytes, below the top. The decoy block one
             // page above it lacks FFFFh at 40h + 14.
             size_t low = r.bytes.size() - 0x10000;
             ASSERT_TRUE(text_at(r.bytes, low, "= Ziviz Decompression Bios ="));
             ASSERT_TRUE(text_at(r.bytes, low + 0x1000, "= Ziviz Decompression Bios ="));
             EXPECT_EQ(u16(r.bytes, low + 0x40 + 14), 0xFFFF);
             EXPECT_NE(u16(r.bytes, low + 0x1040 + 14), 0xFFFF);
         }},
        {"DMI area below the top 64 KB", "dmi_page = FFE0h",
         [](const Rom& r) {
             // FFE0h is 20h pages below the top: 0x40000 - 0x20000 = 0x20000 in the default 256 KB
             // image.
             EXPECT_TRUE(text_at(r.bytes, 0x20000, "ADFD"));
             EXPECT_EQ(u16(r.bytes, decomp_offset(r) + 0x40 + 18), 0xFFE0);
         }},
        {"*BBSN* record left to the per-size pairs", "areas = combined\nbbsn_start_zero = yes\nbbsn_end_zero = yes",
         [](const Rom& r) {
             // *BBSN* sits 60h into the block. With both zero options, its start and end fields at
             // +6 and +10 are 0, leaving the pair FFFFA000h to FFFFBFFFh, which is the 8 KB
             // combined area.
             size_t n = decomp_offset(r) + 0x60;
             ASSERT_TRUE(text_at(r.bytes, n, "*BBSN*"));
             EXPECT_EQ(u32(r.bytes, n + 6), 0u);
             EXPECT_EQ(u32(r.bytes, n + 10), 0u);
             EXPECT_EQ(u32(r.bytes, n + 14), 0xFFFFA000u);
             EXPECT_EQ(u32(r.bytes, n + 18), 0xFFFFBFFFu);
         }},
        {"decompression block in the boot block beside a 48 KB combined area",
         "areas = combined\ncombined_start = FFFF0000h\ncombined_end = FFFFBFFFh\ndecomp_page = FFFFh",
         [](const Rom& r) {
             // decomp_page FFFFh puts the block in the last 4 KB, the page that also holds the
             // reset vector 16 bytes from the end.
             size_t d = r.bytes.size() - 0x1000;
             ASSERT_TRUE(text_at(r.bytes, d, "= Ziviz Decompression Bios ="));
             // The *BBSS* record names the combined area's page FFF0h and its size C000h, 48 KB
             // from FFFF0000h.
             EXPECT_EQ(u16(r.bytes, d + 0x40 + 18), 0xFFF0);
             EXPECT_EQ(u16(r.bytes, d + 0x40 + 20), 0xC000);
             EXPECT_EQ(u32(r.bytes, d + 0x60 + 6), 0xFFFF0000u);
             EXPECT_EQ(r.bytes[r.bytes.size() - 16], 0xEA);    // the reset vector stays
             EXPECT_EQ(r.bytes[r.bytes.size() - 0x10000], 4);  // first page of the area: DMI
         }},
        {"size not a multiple of 128 KB", "size = 192K", [](const Rom& r) { EXPECT_EQ(r.bytes.size(), 196608u); }},
        {"odd size", "size = 131073",
         [](const Rom& r) {
             // An odd size still gives a 128 KB decoded main BIOS.
             EXPECT_EQ(r.bytes.size(), 131073u);
             EXPECT_EQ(r.bios.size(), 0x20000u);
         }},
        {"size code given", "size = 512K\nsize_code = 5Ah",
         [](const Rom& r) { EXPECT_EQ(r.bytes.at(r.bytes.size() - 0x1FA7), 0x5A); }},
    };
    return table;
}

TEST(Defects, EachOptionGivesItsDefect) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // A case whose build fails still reaches the check below with no bytes, which stops that
        // case.
        Rom rom = make(c.desc);
        ASSERT_FALSE(rom.bytes.empty());
        c.check(rom);
    }
}

TEST(Defects, BootBlockCarriesModelHookAndTables) {
    Rom rom = make("model = VB-999\n");
    // The model string is written null-terminated into the boot block's view.
    EXPECT_TRUE(text_at(rom.boot, 0x1ECE0, std::string("VB-999\0", 7)));
    EXPECT_TRUE(hook_record(rom.boot));
    // The boot view's FACP keeps the default port B2h.
    EXPECT_EQ(u16(rom.boot, at_phys(rsdt_entries(rom.boot).at(0)) + 48), 0xB2);
}

struct BadDesc {
    const char* desc;
    const char* message;
};

TEST(Defects, BadDescriptionsAreRefusedWithTheirLine) {
    const BadDesc bad[] = {
        {"size = 256K\ncolour = red\n", "line 2: colour: unknown key"},
        {"size = 64K\n", "size must be 128 KB to 1 MB"},
        {"hook_version = 12G\n", "line 1: hook_version: not a number"},
        {"dmi.0188 = 0011\n", "line 1: dmi.0188: wrong number of hex digits"},
        {"just words\n", "line 1: expected key = value"},
        {"hook_open_length = 4000\nhook_close_length = 4000\n", "structures do not fit"},
        {"size = 128K\nmain_filler = random\n", "main module (131"},
        {"modules_offset = 100h\n", "modules at 00100h overlaps main module at 00000h"},
    };
    // A refused description yields no image and exit code 1, and where a line is to blame, the
    // error names it.
    for (const auto& c : bad) {
        harness::RunResult r;
        EXPECT_TRUE(build_rom(c.desc, &r).empty()) << c.desc;
        EXPECT_EQ(r.exit_code, 1) << c.desc;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.desc << r.err;
    }
}

}  // namespace
