/*
 * Tests the option parser alone. ParserTest clears run_flags, the file-name buffers and the
 * recorders, then parse() passes the arguments, after a program name, to parse_options. The DMI
 * handlers and standard output are replaced by the recorders in parser_doubles.cpp, so tests check
 * which arguments reached which handler and what text was written. A parameterized table checks
 * the return value, flag bits and printed text for short command lines; the fixture tests cover
 * file names, length limits and how arguments are handed to the DMI handlers.
 */
#include <string>
#include <vector>

#include "expected_texts.h"
#include "parser_fixture.h"

namespace {

// Which fixed text a parse must write: none, the usage text or the device list.
enum class Shows { nothing, usage, devices };

// outcome is parse_options' return value; flags is run_flags afterwards.
struct OptionCase {
    std::vector<std::string> arguments;
    int outcome;
    uint32_t flags;
    Shows shows;
};

// Lets gtest name a failing case by its arguments instead of raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
    for (const std::string& a : c.arguments) *os << '"' << a << "\" ";
}

class OptionTable : public ParserTest, public ::testing::WithParamInterface<OptionCase> {};

// Standard output must equal the chosen text exactly, and be empty for Shows::nothing.
TEST_P(OptionTable, SetsFlagsOrEnds) {
    const OptionCase& c = GetParam();
    EXPECT_EQ(parse(c.arguments), c.outcome);
    EXPECT_EQ(run_flags, c.flags);
    std::string expected;
    if (c.shows == Shows::usage) expected = EXPECTED_USAGE;
    if (c.shows == Shows::devices) {
        // The device list is the pieces joined in order.
        for (const std::string& piece : EXPECTED_DEVICE_PIECES) expected += piece;
    }
    EXPECT_EQ(doubles::stdout_text(), expected);
}

// Short name so table rows fit on one line.
constexpr int GO_ON = PARSE_GO_ON;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Options, OptionTable, ::testing::Values(
    OptionCase{{"/C"}, GO_ON, FLAG_CLEAR_CMOS, Shows::nothing},
    OptionCase{{"/c"}, GO_ON, FLAG_CLEAR_CMOS, Shows::nothing},
    OptionCase{{"/CHECK"}, GO_ON, FLAG_CHECK, Shows::nothing},
    OptionCase{{"-cescd"}, GO_ON, FLAG_CESCD, Shows::nothing},
    OptionCase{{"/CDMI", "/IDMI", "/PN"}, GO_ON, FLAG_CDMI | FLAG_IDMI | FLAG_CHECK_MODEL, Shows::nothing},
    OptionCase{{"/RESET"}, GO_ON, FLAG_RESET, Shows::nothing},
    OptionCase{{"/ResetMessage"}, GO_ON, FLAG_RESET_MESSAGE, Shows::nothing},
    OptionCase{{"/C", "/C"}, GO_ON, FLAG_CLEAR_CMOS, Shows::nothing},
    OptionCase{{"/CD"}, 76, 0, Shows::usage},
    OptionCase{{"/CHECKS"}, 76, 0, Shows::usage},
    OptionCase{{"/RESETX"}, 76, 0, Shows::usage},
    OptionCase{{"/PNX"}, 76, 0, Shows::usage},
    OptionCase{{"/AUTO"}, 76, 0, Shows::usage},
    OptionCase{{"/AUTOX:bios.bin"}, 76, 0, Shows::usage},
    OptionCase{{"/X"}, 76, 0, Shows::usage},
    OptionCase{{"/"}, 76, 0, Shows::usage},
    OptionCase{{"bios.bin"}, 76, 0, Shows::usage},
    OptionCase{{""}, 76, 0, Shows::usage},
    OptionCase{{}, 76, 0, Shows::usage},
    OptionCase{{"/H"}, 0, 0, Shows::usage},
    OptionCase{{"/?"}, 0, 0, Shows::usage},
    OptionCase{{"-h"}, 0, 0, Shows::usage},
    OptionCase{{"/HELP"}, 0, 0, Shows::usage},
    OptionCase{{"/DEV"}, 0, 0, Shows::devices},
    OptionCase{{"/dev"}, 0, 0, Shows::devices},
    OptionCase{{"/DEV:"}, 76, 0, Shows::usage},
    OptionCase{{"/DUMP"}, 76, 0, Shows::usage},
    OptionCase{{"/UUID"}, 76, 0, Shows::usage},
    // Nothing is undone: what came before an error stays, nothing after it runs.
    OptionCase{{"/C", "/X", "/PN"}, 76, FLAG_CLEAR_CMOS, Shows::usage},
    OptionCase{{"/?", "/X"}, 0, 0, Shows::usage},
    OptionCase{{"/X", "/?"}, 76, 0, Shows::usage}));
// clang-format on

using CommandLine = ParserTest;

TEST_F(CommandLine, AutoTakesTheFileNameInAnySpelling) {
    for (const char* argument : {"/AUTO:bios.bin", "/auto:bios.bin", "-AUTO:bios.bin"}) {
        // SetUp is called by hand so each spelling starts from a clean state.
        SetUp();
        EXPECT_EQ(parse({argument}), PARSE_GO_ON) << argument;
        EXPECT_EQ(run_flags, FLAG_ROM_FILE) << argument;
        EXPECT_STREQ(rom_file_name, "bios.bin") << argument;
    }
}

TEST_F(CommandLine, LaterFileNamesReplaceEarlierOnes) {
    // Last /AUTO and last /DUMP win, and both flags stay set.
    EXPECT_EQ(parse({"/AUTO:first.bin", "/DUMP:a.bin", "/AUTO:second.bin", "/dump:b.bin"}), PARSE_GO_ON);
    EXPECT_EQ(run_flags, FLAG_ROM_FILE | FLAG_DUMP);
    EXPECT_STREQ(rom_file_name, "second.bin");
    EXPECT_STREQ(dump_file_name, "b.bin");
}

TEST_F(CommandLine, EmptyFileNameIsAccepted) {
    // "/AUTO:" with nothing after the colon still sets the flag, with an empty name.
    EXPECT_EQ(parse({"/AUTO:"}), PARSE_GO_ON);
    EXPECT_EQ(run_flags, FLAG_ROM_FILE);
    EXPECT_STREQ(rom_file_name, "");
}

TEST_F(CommandLine, ArgumentOf119CharactersIsTakenWhole) {
    // "/AUTO:" plus 113 characters is 119 characters in all.
    std::string name(113, 'n');
    EXPECT_EQ(parse({"/AUTO:" + name}), PARSE_GO_ON);
    EXPECT_EQ(std::string(rom_file_name), name);
}

TEST_F(CommandLine, ArgumentOf120CharactersIsRefusedNotCut) {
    // 6 + 114 = 120 characters: parsing stops at it, so /C before stays set, /PN after never runs
    // and no name is stored.
    EXPECT_EQ(parse({"/C", "/AUTO:" + std::string(114, 'n'), "/PN"}), 76);
    EXPECT_EQ(run_flags, FLAG_CLEAR_CMOS);
    EXPECT_STREQ(rom_file_name, "");
    EXPECT_EQ(doubles::stdout_text(), EXPECTED_USAGE);
}

TEST_F(CommandLine, DmiStringOptionGetsTheWholeArgument) {
    // The handler accepts only the exact argument; it is recorded with its D: prefix and case as
    // given.
    doubles::dmi_accepted = {"/dms:Board"};
    EXPECT_EQ(parse({"/dms:Board"}), PARSE_GO_ON);
    EXPECT_EQ(run_flags, FLAG_DMI_UPDATE);
    EXPECT_EQ(doubles::dmi_calls, std::vector<std::string>{"D:/dms:Board"});
    EXPECT_EQ(doubles::stdout_text(), "");
}

TEST_F(CommandLine, DumpWithoutColonGoesToTheDmiOptionAndIsRefused) {
    // Without a colon, /DUMP is offered to the D handler, which refuses it, so the parse ends with
    // 76.
    EXPECT_EQ(parse({"/DUMP"}), 76);
    EXPECT_EQ(doubles::dmi_calls, std::vector<std::string>{"D:/DUMP"});
    EXPECT_EQ(run_flags, 0u);
}

TEST_F(CommandLine, DeviceListIsTriedOnlyAfterTheDmiOption) {
    // /DEV is offered to the D handler first; only after its refusal does the device list end the
    // parse with 0.
    EXPECT_EQ(parse({"/DEV"}), 0);
    EXPECT_EQ(doubles::dmi_calls, std::vector<std::string>{"D:/DEV"});
}

TEST_F(CommandLine, DumpIsNotHandedToTheDmiOption) {
    // With a colon, /DUMP is handled by the parser and never offered to the D handler.
    EXPECT_EQ(parse({"/DUMP:chip.bin"}), PARSE_GO_ON);
    EXPECT_TRUE(doubles::dmi_calls.empty());
}

TEST_F(CommandLine, TypeOptionRecordsOrEndsWithUsage) {
    doubles::dmi_accepted = {"/T0104:S123"};
    EXPECT_EQ(parse({"/T0104:S123"}), PARSE_GO_ON);
    EXPECT_EQ(run_flags, FLAG_DMI_UPDATE);

    SetUp();
    // Three hex digits: the T handler refuses, no flag is set, and usage is shown.
    EXPECT_EQ(parse({"/T104:x"}), 76);
    EXPECT_EQ(doubles::dmi_calls, std::vector<std::string>{"T:/T104:x"});
    EXPECT_EQ(run_flags, 0u);
    EXPECT_EQ(doubles::stdout_text(), EXPECTED_USAGE);
}

TEST_F(CommandLine, UuidOptionHandsOverOnlyTheSeed) {
    // The empty string is accepted, so the empty seed of "-uuid:" passes; only the text after the
    // colon reaches the handler.
    doubles::dmi_accepted = {"", "my seed"};
    EXPECT_EQ(parse({"/UUID:my seed", "-uuid:"}), PARSE_GO_ON);
    EXPECT_EQ(doubles::dmi_calls, (std::vector<std::string>{"UUID:my seed", "UUID:"}));
    EXPECT_EQ(run_flags, FLAG_DMI_UPDATE);
}

TEST_F(CommandLine, RefusedUuidSeedEndsWithUsageAfterSettingTheFlag) {
    // The flag is set before the handler's refusal, and the refusal still ends the parse with 76.
    EXPECT_EQ(parse({"/UUID:seed"}), 76);
    EXPECT_EQ(run_flags, FLAG_DMI_UPDATE);
    EXPECT_EQ(doubles::stdout_text(), EXPECTED_USAGE);
}

}  // namespace
