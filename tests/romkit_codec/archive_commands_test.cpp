// romkit list, test and x on archives of several members written by jlha,
// judged against lhasa; and members whose names would lead outside the
// target directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "codec_files.h"
#include "romkit/le_bytes.h"
#include "romkit/lzh_archive.h"
#include "romkit/lzh_module.h"
#include "support/harness.h"

using codec_test::find_tool;
using codec_test::input_file;

namespace fs = std::filesystem;

namespace {

struct Row {
    std::string packed, original, method, crc, name;
    bool operator==(const Row&) const = default;
};

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Rows of `lha v`: the method's column anchors the others.
std::vector<Row> lhasa_rows(const std::string& listing) {
    std::vector<Row> rows;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words_of(line);
        for (size_t i = 3; i + 5 < w.size(); i++) {
            if (w[i].size() != 5 || !w[i].starts_with("-l") || !w[i].ends_with("-")) continue;
            std::string name = w[i + 5];
            for (size_t k = i + 6; k < w.size(); k++) name += " " + w[k];
            rows.push_back({w[i - 3], w[i - 2], w[i], w[i + 1], name});
        }
    }
    return rows;
}

// Rows of `romkit list`: packed original ratio method crc date time level name.
std::vector<Row> romkit_rows(const std::string& listing) {
    std::vector<Row> rows;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words_of(line);
        if (w.size() < 9 || !w[3].starts_with("-l")) continue;
        rows.push_back({w[0], w[1], w[3], w[4], w[8]});
    }
    return rows;
}

// Three members, one in a directory, the last stored: jlha writes them from `dir`.
struct Source {
    std::string name;
    const char* label;
};
const Source SOURCES[] = {{"notes.txt", "text"}, {"sub/code.bin", "code"}, {"noise.bin", "random"}};

fs::path jlha_archive(const fs::path& dir, int level) {
    const fs::path jlha = find_tool("jlha");
    fs::create_directories(dir / "in" / "sub");
    std::string names;
    for (const Source& s : SOURCES) {
        fs::copy_file(input_file(s.label).path, dir / "in" / s.name, fs::copy_options::overwrite_existing);
        names += " " + s.name;
    }
    const fs::path archive = dir / ("three" + std::to_string(level) + ".lzh");
    const std::string script = "cd '" + (dir / "in").string() + "' && '" + jlha.string() + "' a" +
        std::to_string(level) + "q '" + archive.string() + "'" + names;
    const harness::RunResult made = harness::run({"/bin/sh", "-c", script});
    EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
    return archive;
}

class ArchiveCommands : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (find_tool("jlha").empty() || find_tool("lhasa").empty()) GTEST_SKIP() << "jlha and lhasa are the referees";
        archive_ = jlha_archive(dir_.path(), GetParam());
    }

    harness::TempDir dir_;
    fs::path archive_;
};

TEST_P(ArchiveCommands, ListShowsWhatLhasaShows) {
    const harness::RunResult referee = harness::run({find_tool("lhasa").string(), "v", archive_.string()});
    ASSERT_EQ(referee.exit_code, 0) << referee.err;
    const harness::RunResult r = harness::run({"romkit", "list", archive_.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<Row> expected = lhasa_rows(referee.out);
    ASSERT_EQ(expected.size(), 3u) << referee.out;
    EXPECT_EQ(romkit_rows(r.out), expected) << r.out << referee.out;
    EXPECT_EQ(expected[2].method, "-lh0-") << "random bytes should be stored";
    // Every row carries the header level, and the total counts all three.
    for (const std::string& line :
         {std::string(" ") + std::to_string(GetParam()) + " notes.txt\n", std::string(" 3 members\n")})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

TEST_P(ArchiveCommands, TestPassesAndXExtractsAsLhasaDoes) {
    const harness::RunResult tested = harness::run({"romkit", "test", archive_.string()});
    EXPECT_EQ(tested.exit_code, 0) << tested.err;
    EXPECT_EQ(tested.out, "notes.txt: ok\nsub/code.bin: ok\nnoise.bin: ok\n3 members ok\n");

    const fs::path mine = dir_ / "mine";
    const fs::path theirs = dir_ / "theirs";
    const harness::RunResult x = harness::run({"romkit", "x", archive_.string(), "-C", mine.string()});
    ASSERT_EQ(x.exit_code, 0) << x.err;
    const harness::RunResult referee =
        harness::run({find_tool("lhasa").string(), "xqw=" + theirs.string(), archive_.string()});
    ASSERT_EQ(referee.exit_code, 0) << referee.err;
    for (const Source& s : SOURCES) {
        SCOPED_TRACE(s.name);
        const std::vector<uint8_t> original = harness::read_bytes(input_file(s.label).path);
        EXPECT_TRUE(harness::read_bytes(mine / s.name) == original);
        EXPECT_TRUE(harness::read_bytes(theirs / s.name) == original);
    }
}

TEST_P(ArchiveCommands, XExtractsTheNamedMembersOnly) {
    const fs::path out = dir_ / "out";
    const harness::RunResult x =
        harness::run({"romkit", "x", archive_.string(), "-C", out.string(), "sub/code.bin", "missing.txt"});
    EXPECT_EQ(x.exit_code, 1);
    EXPECT_NE(x.err.find("romkit x: " + archive_.string() + ": no member named missing.txt"), std::string::npos)
        << x.err;
    EXPECT_TRUE(harness::read_bytes(out / "sub/code.bin") == harness::read_bytes(input_file("code").path));
    EXPECT_FALSE(fs::exists(out / "notes.txt"));
    EXPECT_FALSE(fs::exists(out / "noise.bin"));
}

// The middle member's coded data spoiled: lhasa and romkit both refuse it,
// and x leaves no file of it while extracting the others.
TEST_P(ArchiveCommands, ACorruptedMemberFails) {
    std::vector<uint8_t> bytes = harness::read_bytes(archive_);
    std::string problem;
    const std::vector<romkit::LzhMember> members = romkit::read_members(bytes, problem);
    ASSERT_EQ(members.size(), 3u) << problem;
    const size_t middle = size_t(members[1].data.data() - bytes.data()) + members[1].data.size() / 2;
    bytes[middle] ^= 0x5A;
    harness::write_bytes(archive_, bytes);

    EXPECT_NE(harness::run({find_tool("lhasa").string(), "t", archive_.string()}).exit_code, 0);
    const harness::RunResult tested = harness::run({"romkit", "test", archive_.string()});
    EXPECT_EQ(tested.exit_code, 1);
    EXPECT_TRUE(tested.out.starts_with("notes.txt: ok\nsub/code.bin: ")) << tested.out;
    EXPECT_EQ(tested.out.find("sub/code.bin: ok"), std::string::npos) << tested.out;
    EXPECT_NE(tested.out.find("noise.bin: ok\n"), std::string::npos) << tested.out;
    EXPECT_NE(tested.err.find("romkit test: " + archive_.string() + ": 1 of 3 members failed"), std::string::npos)
        << tested.err;

    const fs::path out = dir_ / "out";
    const harness::RunResult x = harness::run({"romkit", "x", archive_.string(), "-C", out.string()});
    EXPECT_EQ(x.exit_code, 1);
    EXPECT_TRUE(fs::exists(out / "notes.txt"));
    EXPECT_TRUE(fs::exists(out / "noise.bin"));
    EXPECT_FALSE(fs::exists(out / "sub/code.bin"));
}

TEST_P(ArchiveCommands, UnpackRefusesSeveralMembersAndNamesX) {
    const fs::path out = dir_ / "out.bin";
    const harness::RunResult r = harness::run({"romkit", "unpack", archive_.string(), "-o", out.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("romkit x extracts them"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

// lha users are asked before a file is overwritten: x keeps it unless -f.
TEST_P(ArchiveCommands, XKeepsExistingFilesUnlessForced) {
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    harness::write_text(out / "notes.txt", "mine");
    const harness::RunResult kept = harness::run({"romkit", "x", archive_.string(), "-C", out.string()});
    EXPECT_EQ(kept.exit_code, 1);
    EXPECT_NE(kept.out.find("notes.txt: exists, not overwritten (-f overwrites)\n"), std::string::npos) << kept.out;
    EXPECT_EQ(harness::read_text(out / "notes.txt"), "mine");
    EXPECT_TRUE(fs::exists(out / "noise.bin"));

    // With -f even a symbolic link in the member's place is replaced, never followed.
    fs::remove(out / "noise.bin");
    harness::write_text(dir_ / "outside.txt", "outside");
    fs::create_symlink(dir_ / "outside.txt", out / "noise.bin");
    const harness::RunResult forced = harness::run({"romkit", "x", archive_.string(), "-C", out.string(), "-f"});
    EXPECT_EQ(forced.exit_code, 0) << forced.out << forced.err;
    EXPECT_TRUE(harness::read_bytes(out / "notes.txt") == harness::read_bytes(input_file("text").path));
    EXPECT_FALSE(fs::is_symlink(out / "noise.bin"));
    EXPECT_TRUE(harness::read_bytes(out / "noise.bin") == harness::read_bytes(input_file("random").path));
    EXPECT_EQ(harness::read_text(dir_ / "outside.txt"), "outside");
}

INSTANTIATE_TEST_SUITE_P(HeaderLevels, ArchiveCommands, testing::Values(0, 1, 2),
                         [](const auto& info) { return "level" + std::to_string(info.param); });

// One member of `data` named `name` with a header of the given level, as
// archivers write them (level 2 with its name in an extended header).
std::vector<uint8_t> member_of(const std::vector<uint8_t>& data, const std::string& name, int level) {
    std::vector<uint8_t> m = romkit::make_module(data, name, 0x5A6B0000, romkit::Method::lh0);
    const size_t n = name.size();
    if (level == 0) {
        m.erase(m.begin() + long(24 + n), m.begin() + long(27 + n));  // the OS byte and extended-header size
        m[0] = uint8_t(22 + n);
        m[20] = 0;
    } else if (level == 2) {
        std::vector<uint8_t> h(29 + n, 0);
        romkit::put16(h, 0, uint16_t(h.size()));
        std::copy(m.begin() + 2, m.begin() + 20, h.begin() + 2);
        h[20] = 2;
        std::copy(m.begin() + long(22 + n), m.begin() + long(24 + n), h.begin() + 21);  // the CRC-16
        h[23] = 'U';
        romkit::put16(h, 24, uint16_t(3 + n));
        h[26] = 0x01;
        std::copy(name.begin(), name.end(), h.begin() + 27);
        h.insert(h.end(), data.begin(), data.end());
        return h;
    }
    m[1] = romkit::byte_sum(std::span<const uint8_t>(m).subspan(2, m[0]));
    return m;
}

TEST(ArchiveEscape, NamesLeadingOutsideAreRefusedAndNothingIsWrittenThere) {
    harness::TempDir dir;
    const fs::path target = dir / "target";
    const fs::path outside = dir / "outside";
    fs::create_directories(target);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, target / "link");
    const std::vector<uint8_t> data = {'e', 'v', 'i', 'l', '\n'};
    struct Case {
        std::string name;
        const char* why;
    };
    const Case cases[] = {
        {"../evil", "a .. component"},
        {"sub/../../evil", "a .. component"},
        {"..\\evil", "a .. component"},
        {(outside / "abs").string(), "an absolute path"},
        {"link/evil", "link is a symbolic link"},
        {"link/deeper/evil", "link is a symbolic link"},
    };
    for (int level : {0, 1, 2}) {
        std::vector<uint8_t> archive;
        for (const Case& c : cases) {
            const std::vector<uint8_t> m = member_of(data, c.name, level);
            archive.insert(archive.end(), m.begin(), m.end());
        }
        const std::vector<uint8_t> fine = member_of(data, "fine.txt", level);
        archive.insert(archive.end(), fine.begin(), fine.end());
        archive.push_back(0);
        const fs::path file = dir / ("escape" + std::to_string(level) + ".lzh");
        harness::write_bytes(file, archive);

        SCOPED_TRACE("level " + std::to_string(level));
        const harness::RunResult listed = harness::run({"romkit", "list", file.string()});
        EXPECT_EQ(listed.exit_code, 0) << listed.err;
        const harness::RunResult x = harness::run({"romkit", "x", file.string(), "-C", target.string()});
        EXPECT_EQ(x.exit_code, 1);
        for (const Case& c : cases) {
            const size_t line = x.out.find(c.name.starts_with("..\\") ? "../evil: refused" : c.name + ": refused");
            EXPECT_NE(line, std::string::npos) << c.name << "\n" << x.out;
            EXPECT_NE(x.out.find(c.why, line), std::string::npos) << c.name << "\n" << x.out;
        }
        EXPECT_NE(x.err.find("6 of 7 members not extracted"), std::string::npos) << x.err;
        EXPECT_EQ(harness::read_bytes(target / "fine.txt"), data);
        fs::remove(target / "fine.txt");
    }
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(dir / "evil"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil"));
    size_t in_target = 0;
    for (const auto& entry : fs::recursive_directory_iterator(target)) in_target += !entry.is_symlink();
    EXPECT_EQ(in_target, 0u) << "only the link may remain";
}

}  // namespace
