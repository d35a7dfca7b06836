// Files that are not plain files: FIFOs, devices and pipes as ROM file,
// response file and dump file. None of them may hold the run up; each run
// here ends long before its time limit, which only catches a hang.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "expected_texts.h"
#include "support/harness.h"

namespace {

constexpr const char* TIME_LIMIT = "120";
constexpr int CUT_OFF = 128 + 9;  // what the time limit's SIGKILL leaves

class StallingInputs : public ::testing::Test {
protected:
    harness::TempDir dir;

    std::filesystem::path board() const { return dir / "board"; }

    void SetUp() override {
        harness::RunResult created = harness::run({"vboard", "create", board().string()});
        ASSERT_EQ(created.exit_code, 0) << created.err;
    }

    std::string fifo(const std::string& name) const {
        const std::filesystem::path path = dir / name;
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path.string();
    }

    harness::RunResult pyreload(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", TIME_LIMIT,
                                         harness::build_path("pyreload").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        harness::RunResult run = harness::run(argv, {{"PYRELOAD_BOARD", board().string()}});
        EXPECT_NE(run.exit_code, CUT_OFF) << "the run was still going at the time limit";
        return run;
    }

    bool screen_shows(const std::string& text) const {
        for (const std::string& row : harness::screen_rows(board())) {
            if (row.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::string run_record() const { return harness::read_text(board() / "last-run.txt"); }
};

std::string device_list() {
    std::string text;
    for (const std::string& piece : EXPECTED_DEVICE_PIECES) text += piece;
    return text;
}

TEST_F(StallingInputs, RomFileThatIsNoPlainFileIsAnOpenFailure) {
    for (const std::string& rom : {fifo("rom.fifo"), std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(rom);
        harness::RunResult run = pyreload({"/AUTO:" + rom});
        EXPECT_EQ(run.exit_code, 54) << run.out << run.err;
        EXPECT_TRUE(screen_shows("   Error !!! File Open Failure.")) << run.out;
    }
}

TEST_F(StallingInputs, ResponseFileWithoutEndIsACommandLineError) {
    harness::RunResult run = pyreload({"@/dev/zero", "/DEV"});
    EXPECT_EQ(run.exit_code, 76) << run.err;
    EXPECT_EQ(run.out, EXPECTED_USAGE);
}

// Nobody writes into the FIFO: it reads as an empty file, and the options
// behind it are still taken.
TEST_F(StallingInputs, ResponseFifoWithoutWriterReadsAsEmpty) {
    harness::RunResult run = pyreload({"@" + fifo("options.fifo"), "/DEV"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, device_list());
}

TEST_F(StallingInputs, DumpIntoAFifoWithoutReaderIsACreateFailure) {
    harness::RunResult run = pyreload({"/DUMP:" + fifo("dump.fifo")});
    EXPECT_EQ(run.exit_code, 54) << run.out << run.err;
    EXPECT_TRUE(screen_shows("   Error -- File Create Failure")) << run.out;
}

TEST_F(StallingInputs, DumpIntoAFifoReachesItsReader) {
    const std::string path = fifo("dump.fifo");
    const std::vector<uint8_t> chip = harness::read_bytes(board() / "flash.bin");
    // Held open for reading and writing, the FIFO has a reader before the
    // run starts and never reads as ended while the run writes.
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> received;
    std::thread reader([&] {
        std::vector<uint8_t> piece(65536);
        while (received.size() < chip.size()) {
            const ssize_t n = read(fd, piece.data(), piece.size());
            if (n <= 0) break;
            received.insert(received.end(), piece.begin(), piece.begin() + n);
        }
    });
    harness::RunResult run = pyreload({"/DUMP:" + path});
    reader.join();
    close(fd);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(received, chip);
}

// The reader of a pipe goes away after the first byte, as "head -c 1" does.
// With SIGPIPE at its default the shell's pipeline is what a user gets.
TEST_F(StallingInputs, DumpWhoseReaderGoesAwayIsAWriteFailure) {
    const std::string script = "env --default-signal=PIPE \"$@\" | head -c 1 >/dev/null; exit \"${PIPESTATUS[0]}\"";
    harness::RunResult run = harness::run({"/usr/bin/timeout", "-s", "KILL", TIME_LIMIT, "/bin/bash", "-c", script,
                                           "bash", harness::build_path("pyreload").string(), "/DUMP:/dev/stdout"},
                                          {{"PYRELOAD_BOARD", board().string()}});
    EXPECT_EQ(run.exit_code, 55) << run.err;
    EXPECT_TRUE(screen_shows("Error -- File Write Failure"));
    EXPECT_TRUE(screen_shows("BIOS Saved in Failure"));
    const std::string record = run_record();
    EXPECT_NE(record.find("exit 55"), std::string::npos) << record;
}

}  // namespace
