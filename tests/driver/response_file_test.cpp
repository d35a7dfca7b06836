#include <string>
#include <vector>

#include "expected_texts.h"
#include "parser_fixture.h"
#include "support/harness.h"

namespace {

class ResponseFile : public ParserTest {
protected:
    harness::TempDir dir;

    // Writes a response file and gives its "@" argument.
    std::string file(const std::string& name, const std::string& text) {
        harness::write_text(dir / name, text);
        return "@" + (dir / name).string();
    }
};

TEST_F(ResponseFile, SkipsCommentsBlankAndPunctuationLines) {
    std::string at = file("opts.rsp",
                          "# a comment /RESET\n"
                          "\n"
                          "   \t \n"
                          "----\n"
                          "#/PN\n"
                          "   /C\n"
                          "/CDMI\n");
    EXPECT_EQ(parse({at}), PARSE_GO_ON);
    EXPECT_EQ(run_flags, FLAG_CLEAR_CMOS | FLAG_CDMI);
    EXPECT_EQ(doubles::stdout_text(), "");
}

TEST_F(ResponseFile, HashAfterLeadingBlanksIsNoComment) {
    EXPECT_EQ(parse({file("opts.rsp", "/C\n   # word\n/PN\n")}), 76);
    EXPECT_EQ(run_flags, FLAG_CLEAR_CMOS);
    EXPECT_EQ(doubles::stdout_text(), EXPECTED_USAGE);
}

TEST_F(ResponseFile, LeadingBlanksGoTrailingBlanksStay) {
    doubles::dmi_accepted = {"/DMS:Board  "};
    EXPECT_EQ(parse({file("opts.rsp", " \t /AUTO:bios.bin \n\t/DMS:Board  \n")}), PARSE_GO_ON);
    EXPECT_STREQ(rom_file_name, "bios.bin ");
    EXPECT_EQ(doubles::dmi_calls, std::vector<std::string>{"D:/DMS:Board  "});
    EXPECT_EQ(run_flags, FLAG_ROM_FILE | FLAG_DMI_UPDATE);
}

TEST_F(ResponseFile, DosLineEndsAndMissingLastNewline) {
    EXPECT_EQ(parse({file("opts.rsp", "/AUTO:bios.bin\r\n\r\n/PN")}), PARSE_GO_ON);
    EXPECT_STREQ(rom_file_name, "bios.bin");
    EXPECT_EQ(run_flags, FLAG_ROM_FILE | FLAG_CHECK_MODEL);
}

TEST_F(ResponseFile, LoneCarriageReturnStaysInsideTheLine) {
    // Only CR LF is a line end; a CR on its own is a character like any other.
    doubles::dmi_accepted = {"/DPS:A\rB"};
    EXPECT_EQ(parse({file("opts.rsp", "/DPS:A\rB\n/C\n")}), PARSE_GO_ON);
    EXPECT_EQ(doubles::dmi_calls, std::vector<std::string>{"D:/DPS:A\rB"});
    EXPECT_EQ(run_flags, FLAG_DMI_UPDATE | FLAG_CLEAR_CMOS);
}

TEST_F(ResponseFile, CtrlZEndsTheFileAsDosTextModeReadsIt) {
    // An editor's end-of-file mark: the option before it counts, nothing after it is read.
    EXPECT_EQ(parse({file("opts.rsp", "/AUTO:bios.bin\r\n/PN\x1a\r\n/X\r\n"), "/C"}), PARSE_GO_ON);
    EXPECT_STREQ(rom_file_name, "bios.bin");
    EXPECT_EQ(run_flags, FLAG_ROM_FILE | FLAG_CHECK_MODEL | FLAG_CLEAR_CMOS);
    EXPECT_EQ(doubles::stdout_text(), "");
}

TEST_F(ResponseFile, LongLineIsReadIn118CharacterPieces) {
    // 118 characters fill the first piece; the rest is a line of its own.
    std::string name(112, 'n');
    EXPECT_EQ(parse({file("opts.rsp", "/AUTO:" + name + "/C\n")}), PARSE_GO_ON);
    EXPECT_EQ(std::string(rom_file_name), name);
    EXPECT_EQ(run_flags, FLAG_ROM_FILE | FLAG_CLEAR_CMOS);
}

TEST_F(ResponseFile, NewlineBehindA118CharacterPieceIsAnEmptyLine) {
    std::string name(112, 'n');
    EXPECT_EQ(parse({file("opts.rsp", "/AUTO:" + name + "\n/PN\n")}), PARSE_GO_ON);
    EXPECT_EQ(std::string(rom_file_name), name);
    EXPECT_EQ(run_flags, FLAG_ROM_FILE | FLAG_CHECK_MODEL);
}

TEST_F(ResponseFile, PieceOfAContinuedLineIsJudgedOnItsOwn) {
    // The second piece is only blanks and a dot: skipped, not an error.
    std::string first = "/AUTO:" + std::string(112, 'n');
    EXPECT_EQ(parse({file("opts.rsp", first + "   .\n")}), PARSE_GO_ON);
    EXPECT_EQ(run_flags, FLAG_ROM_FILE);
}

TEST_F(ResponseFile, TwoFilesInARowAndOptionsBetween) {
    std::string a = file("a.rsp", "/AUTO:a.bin\n/C\n");
    std::string b = file("b.rsp", "/AUTO:b.bin\n/RESET\n");
    EXPECT_EQ(parse({a, "/PN", b, "/CHECK"}), PARSE_GO_ON);
    EXPECT_STREQ(rom_file_name, "b.bin");
    EXPECT_EQ(run_flags, FLAG_ROM_FILE | FLAG_CLEAR_CMOS | FLAG_CHECK_MODEL | FLAG_RESET | FLAG_CHECK);
}

TEST_F(ResponseFile, NestingIsRefusedWithItsMessage) {
    std::string inner = file("inner.rsp", "/RESET\n");
    std::string outer = file("outer.rsp", "/C\n" + inner + "\n/PN\n");
    EXPECT_EQ(parse({outer}), 76);
    EXPECT_EQ(doubles::stdout_text(), "Already in response file mode.\n");
    EXPECT_EQ(run_flags, FLAG_CLEAR_CMOS);
}

TEST_F(ResponseFile, MissingFileEndsSilently) {
    EXPECT_EQ(parse({"/C", "@" + (dir / "absent.rsp").string(), "/PN"}), 76);
    EXPECT_EQ(doubles::stdout_text(), "");
    EXPECT_EQ(run_flags, FLAG_CLEAR_CMOS);
}

TEST_F(ResponseFile, ReadErrorIsACommandLineError) {
    // A directory opens for reading but every read of it fails.
    EXPECT_EQ(parse({"@" + dir.path().string(), "/C"}), 76);
    EXPECT_EQ(doubles::stdout_text(), EXPECTED_USAGE);
    EXPECT_EQ(run_flags, 0u);
}

TEST_F(ResponseFile, FileUpToTheLimitIsRead) {
    // Comment lines up to the last byte allowed, then an option.
    const std::string option = "/C\n";
    const std::string comment = "#" + std::string(98, '-') + "\n";
    std::string text;
    while (text.size() + comment.size() + option.size() <= RESPONSE_FILE_LIMIT) text += comment;
    text += std::string(RESPONSE_FILE_LIMIT - text.size() - option.size(), '\n') + option;
    ASSERT_EQ(text.size(), RESPONSE_FILE_LIMIT);
    EXPECT_EQ(parse({file("full.rsp", text)}), PARSE_GO_ON);
    EXPECT_EQ(run_flags, FLAG_CLEAR_CMOS);
}

TEST_F(ResponseFile, FileBeyondTheLimitIsACommandLineError) {
    const std::string text = std::string(RESPONSE_FILE_LIMIT - 3, '\n') + "/C\n" + "/PN\n";
    // The option that ends at the limit is taken; the one past it is not.
    EXPECT_EQ(parse({file("long.rsp", text), "/RESET"}), 76);
    EXPECT_EQ(doubles::stdout_text(), EXPECTED_USAGE);
    EXPECT_EQ(run_flags, FLAG_CLEAR_CMOS);
    // Behind a Ctrl-Z the file is still read to its end, and still counted.
    const std::string marked = "/C\x1a" + std::string(RESPONSE_FILE_LIMIT, '\n');
    doubles::reset();
    EXPECT_EQ(parse({file("marked.rsp", marked), "/RESET"}), 76);
    EXPECT_EQ(doubles::stdout_text(), EXPECTED_USAGE);
}

TEST_F(ResponseFile, EmptyFileAddsNothing) {
    EXPECT_EQ(parse({file("empty.rsp", ""), "/C"}), PARSE_GO_ON);
    EXPECT_EQ(run_flags, FLAG_CLEAR_CMOS);
}

TEST_F(ResponseFile, HelpAndDeviceListEndTheParseFromAFile) {
    EXPECT_EQ(parse({file("dev.rsp", "/C\n/DEV\n/X\n")}), 0);
    std::string devices;
    for (const std::string& piece : EXPECTED_DEVICE_PIECES) devices += piece;
    EXPECT_EQ(doubles::stdout_text(), devices);
}

TEST_F(ResponseFile, WordWithoutOptionCharacterIsAnError) {
    EXPECT_EQ(parse({file("opts.rsp", "bios.bin\n")}), 76);
    EXPECT_EQ(doubles::stdout_text(), EXPECTED_USAGE);
}

}  // namespace
