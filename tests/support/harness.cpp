/*
 * Runs the built executables as child processes with pipes on all three standard streams, and
 * collects their output and exit status. It also gives tests scratch directories, whole-file reads
 * and writes, a text view of a saved screen, and an SVG check through a Python child process. run
 * forks, wires up the pipes, and hands the parent's ends to drain. drain multiplexes them with
 * poll, so a child that fills one pipe is never stuck while the other is read. Only then does run
 * reap the child. read_svg_with_python is built on run, and screen_rows on read_bytes.
 */
#include "support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace harness {

// PR_BUILD_DIR and PR_SOURCE_DIR must be defined when this compiles; names are joined below them
// as given, so "samples/x.rom" yields a nested path.
std::filesystem::path build_path(const std::string& name) { return std::filesystem::path(PR_BUILD_DIR) / name; }
std::filesystem::path source_path(const std::string& name) { return std::filesystem::path(PR_SOURCE_DIR) / name; }

namespace {

// Feeds input into in_fd and reads out_fd and err_fd until both report end of file, closing each
// fd and marking it -1 once done. poll waits only on fds still open, so a full stdout pipe cannot
// stall the child while stderr is being read, or the reverse.
void drain(int out_fd, int err_fd, int in_fd, const std::string& input, RunResult& result) {
    size_t written = 0;
    // With no input, closing the write end at once gives the child end of file on its first read
    // of standard input.
    if (input.empty() && in_fd >= 0) {
        close(in_fd);
        in_fd = -1;
    }
    char buf[65536];
    // The loop ends on the two output streams alone; stdin may still be open if the child exited
    // without reading it, and is closed after the loop.
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        // A timeout of -1 waits without limit; a poll failure stops draining and keeps what was
        // read so far.
        if (poll(fds, n, -1) < 0) break;
        for (int i = 0; i < n; ++i) {
            // revents also carries POLLHUP and POLLERR, so a closed pipe arrives here and is then
            // read as 0 or fails.
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, input.data() + written, input.size() - written);
                if (w > 0) written += size_t(w);
                // A short write keeps the fd and resumes at `written` next time. A failed write
                // (SIGPIPE is ignored by run) or the last byte closes it, so the child sees end of
                // file.
                if (w <= 0 || written == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
            // r of 0 is end of file and a negative r is a read error; both close that stream
            // below.
            if (r > 0) {
                sink.append(buf, size_t(r));
                continue;
            }
            close(fds[i].fd);
            if (fds[i].fd == out_fd) out_fd = -1;
            else err_fd = -1;
        }
    }
    if (in_fd >= 0) close(in_fd);
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& stdin_text) {
    std::string program = argv.at(0);
    // A bare name such as "vboard" resolves in the build tree, while "/usr/bin/env" is used as
    // given; execv itself never searches PATH.
    if (program.find('/') == std::string::npos) program = build_path(program).string();
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (pipe(out_pipe) || pipe(err_pipe) || pipe(in_pipe)) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // In the child, the pipe ends become fds 0, 1 and 2, and all six originals are closed. A
        // stray copy of a write end would keep its reader from ever seeing end of file.
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        // Entries are added to or overwrite the inherited environment; nothing inherited is
        // removed.
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        args.push_back(program.data());
        for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
        args.push_back(nullptr);
        execv(program.c_str(), args.data());
        // _exit skips the stream flushes and exit handlers copied from the parent by fork; 127 is
        // the code a test sees when execv fails.
        _exit(127);
    }
    // The parent must drop the child's ends, or its own write ends keep read from returning 0 and
    // drain never ends.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Turns a write to a child that closed its stdin into a failed write that drain handles,
    // instead of a fatal signal; this stays in force for the whole test process.
    signal(SIGPIPE, SIG_IGN);
    RunResult result;
    drain(out_pipe[0], err_pipe[0], in_pipe[1], stdin_text, result);
    int status = 0;
    waitpid(pid, &status, 0);
    // For example, exit(2) gives 2, and a kill by signal 9 gives 128 + 9 = 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place in this writable buffer.
    std::string templ = (std::filesystem::temp_directory_path() / "pyreload-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
    dir_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::filesystem::remove_all(dir_, ec);
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Copies every byte as stored; a missing file leaves the stream failed and yields an empty
    // vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

std::vector<std::string> screen_rows(const std::filesystem::path& board) {
    // A screen is 80 x 25 cells of two bytes, character first: 80 * 25 * 2 = 4000. Any other size
    // yields no rows.
    const std::vector<uint8_t> cells = read_bytes(board / "last-screen.bin");
    std::vector<std::string> rows;
    for (size_t row = 0; row < 25 && cells.size() == 4000; ++row) {
        std::string text;
        // Row 2, column 5 starts at byte (2 * 80 + 5) * 2 = 330; only the character byte is kept.
        for (size_t col = 0; col < 80; ++col) text += static_cast<char>(cells[(row * 80 + col) * 2]);
        // For an all-blank row, find_last_not_of gives npos, npos + 1 wraps to 0, and the row
        // becomes empty.
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    return rows;
}

std::string read_svg_with_python(const std::filesystem::path& svg, const std::string& python) {
    // The prelude defines sys.argv[1]'s parsed root and ns before the caller's code runs.
    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "ns = '{http://www.w3.org/2000/svg}'\n"
        "root = ET.parse(sys.argv[1]).getroot()\n" +
        python;
    const RunResult parsed = run({"/usr/bin/env", "python3", "-c", script, svg.string()});
    // Any nonzero exit, including a failed parse, throws with Python's standard error in the
    // message.
    if (parsed.exit_code != 0) throw std::runtime_error("python3 could not read " + svg.string() + ": " + parsed.err);
    return parsed.out;
}

}  // namespace harness
