// vboard create --chip with the names people have at hand: what pyreload /DEV
// prints, what vboard parts prints, the model alone and the id pair.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "support/harness.h"
#include "vboard_kit.h"

namespace {

// The part each name of `pyreload /DEV` is, as its id pair shows it.
const std::map<std::string, std::string> DEV_PARTS = {
    {"SST 29EE020", "BFh 10h"},
    {"Winbond W29C020", "DAh 45h"},
    {"ATMEL AT29C020A", "1Fh DAh"},
    {"IMT IM29F002T", "7Fh A1h"},
    {"SST SST39SF020", "BFh B6h"},
    {"MOSEL VITELIC V29C51002T", "40h 02h"},
    {"ATMEL AT49F002T", "1Fh 08h"},
    {"SGS-THOMSON M29F002T", "20h B0h"},
    {"AMD Am29F002NT", "01h B0h"},
    {"MXIC MX29F002NT", "C2h B0h"},
    {"PMC PM29F002T", "9Dh 1Dh"},
    {"EON EN29F002NT", "1Ch 92h"},
    {"Intel 82802AA", "89h AFh"},
    {"SST 49LF002", "BFh 57h"},
    {"Winbond W49F002U", "DAh 0Bh"},
    {"Intel 82802AB", "89h ADh"},
    {"SST 49LF004", "BFh 58h"},
    {"AMD Am29F040B", "01h A4h"},
    {"MOSEL VITELIC V29C51004T", "40h 03h"},
    {"SST 28SF040A", "BFh 04h"},
};

// Each part_of call makes a new board directory, b1, b2 and so on, under one temporary directory.
// boards counts them so no call reuses a directory.
class ChipNames : public ::testing::Test {
protected:
    harness::TempDir temp;
    int boards = 0;

    // The id pair of the part a board created with `name` carries, or the error.
    std::string part_of(const std::string& name) {
        const std::string dir = (temp / ("b" + std::to_string(++boards))).string();
        const auto created = harness::run({"vboard", "create", dir, "--chip", name});
        // On failure the exit code and error text are returned, so a mismatch shows why create
        // refused rather than which part it chose.
        if (created.exit_code != 0) return "exit " + std::to_string(created.exit_code) + ": " + created.err;
        const std::string chip = vboard_test::show_line(dir, "chip");
        const size_t open = chip.find(" (");
        // The chip line carries the id pair in parentheses after the name. The 7 characters after
        // " (" are the pair, as in "BFh B6h".
        return chip.substr(open + 2, 7);
    }

    std::vector<std::string> dev_names() {
        // A board path of its own keeps this listing apart from the part_of boards.
        const auto listed = harness::run({"pyreload", "/DEV"}, {{"PYRELOAD_BOARD", (temp / "dev").string()}});
        EXPECT_EQ(listed.exit_code, 0);
        std::istringstream lines(listed.out);
        std::vector<std::string> names;
        std::string line;
        std::getline(lines, line);  // the heading sentence
        while (std::getline(lines, line))
            if (!line.empty() && !line.starts_with("=")) names.push_back(line);
        return names;
    }

    // vboard parts: name and id pair ("BFh B7h") of each part.
    std::map<std::string, std::string> board_parts() {
        std::istringstream lines(harness::run({"vboard", "parts"}).out);
        std::map<std::string, std::string> parts;
        std::string line;
        // The first line is a heading and is skipped.
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            // The name ends at the first double space. The id column is the next non-space text:
            // two hex digits, one separator, two more. "BF B7" becomes "BFh B7h".
            const size_t gap = line.find("  ");
            const size_t id = line.find_first_not_of(' ', gap);
            parts[line.substr(0, gap)] = line.substr(id, 2) + "h " + line.substr(id + 3, 2) + "h";
        }
        return parts;
    }
};

// A name's models: its last word, for each make a name covers
// ("MOSEL V29C51004T/SYNCMOS F29C51004T").
std::vector<std::string> models_of(const std::string& name) {
    std::vector<std::string> models;
    std::istringstream makes(name);
    // "MOSEL V29C51004T/SYNCMOS F29C51004T" gives V29C51004T and F29C51004T. For a make with no
    // space, rfind gives npos, npos + 1 wraps to 0, and the whole make is taken.
    for (std::string make; std::getline(makes, make, '/');) models.push_back(make.substr(make.rfind(' ') + 1));
    return models;
}

TEST_F(ChipNames, EveryNamePyreloadListsMakesABoardWithThatPart) {
    const std::vector<std::string> names = dev_names();
    EXPECT_EQ(names.size(), DEV_PARTS.size());
    for (const std::string& name : names) {
        // An ASSERT here means at() below never meets an unlisted name.
        ASSERT_TRUE(DEV_PARTS.contains(name)) << name;
        EXPECT_EQ(part_of(name), DEV_PARTS.at(name)) << name;
    }
}

TEST_F(ChipNames, EveryPartNameAndItsIdPairMakeABoardWithThatPart) {
    for (const auto& [name, ids] : board_parts()) {
        EXPECT_EQ(part_of(name), ids) << name;
        // The id pair is also typed as "BF:B6", taking characters 0-1 and 4-5 of "BFh B6h".
        EXPECT_EQ(part_of(ids.substr(0, 2) + ":" + ids.substr(4, 2)), ids) << name;
    }
}

// Every model that names one part, in the letter case people type.
TEST_F(ChipNames, TheModelAloneWhenItNamesOnePart) {
    // Each model maps to every id pair it appears with in either list. A set of one means the
    // model names just one part.
    std::map<std::string, std::set<std::string>> parts_of_model;
    for (const auto& [name, ids] : board_parts())
        for (const std::string& model : models_of(name)) parts_of_model[model].insert(ids);
    for (const auto& [name, ids] : DEV_PARTS)
        for (const std::string& model : models_of(name)) parts_of_model[model].insert(ids);
    int tried = 0;
    for (const auto& [model, parts] : parts_of_model) {
        // Models shared by several parts are skipped, and so is any model containing a colon,
        // which would be read as an id pair.
        if (parts.size() != 1 || model.find(':') != std::string::npos) continue;
        EXPECT_EQ(part_of(model), *parts.begin()) << model;
        ++tried;
    }
    // At least 30 single-part models must be tried, so a shrunken or misread parts list fails.
    EXPECT_GE(tried, 30);
    const struct {
        const char* typed;
        const char* part;
    } cases[] = {
        {"39SF040", "BFh B7h"},     {"w49f002u", "DAh 0Bh"}, {"SST39SF040", "BFh B7h"},  // the maker's letters in front
        {"sst49lf004a", "BFh 60h"}, {"MX29F040", "C2h A4h"}, {"mosel vitelic v29c51002t", "40h 02h"},
    };
    for (const auto& c : cases) EXPECT_EQ(part_of(c.typed), c.part) << c.typed;
}

TEST_F(ChipNames, ANameSeveralPartsShareListsThemAndMakesNoBoard) {
    const std::string dir = (temp / "b").string();
    const auto refused = harness::run({"vboard", "create", dir, "--chip", "29F002T"});
    // A name several parts share gives exit 2, while an unknown name gives exit 1 below.
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_TRUE(refused.err.starts_with("vboard create: 29F002T may be any of ")) << refused.err;
    for (const char* part : {"SGS-THOMSON M29F002T", "MXIC MX29F002T", "PMC PM29F002T", "HYUNDAI HY29F002T",
                             "IMT IM29F002T", "EON EN29F002T"})
        EXPECT_NE(refused.err.find(part), std::string::npos) << part;
    // Am29F002NT is not among them, so 29F002T does not match the NT model.
    EXPECT_EQ(refused.err.find("AMD Am29F002NT"), std::string::npos);
    // Nothing is made for a refused name, not even the directory.
    EXPECT_FALSE(std::filesystem::exists(temp / "b"));

    const auto unknown = harness::run({"vboard", "create", dir, "--chip", "SST"});
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.err, "vboard create: unknown part SST (vboard parts lists them)\n");
}

}  // namespace
