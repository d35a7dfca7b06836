/*
 * Starts a tool as a child process with standard input on a pipe and output and errors in scratch
 * files, and reaps it within a time limit, killing it if it still runs. Background is the handle:
 * the constructor forks and execs, wait() closes the pipe, polls waitpid through eventually() and
 * decodes the status, and the destructor reaps a child that was never waited for. run_within wraps
 * one Background in a temporary directory, and show_line runs vboard show through it and picks out
 * one field.
 */
#include "vboard_kit.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

namespace vboard_test {

Background::Background(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       const std::filesystem::path& scratch)
    : out_file_(scratch / "background.out"), err_file_(scratch / "background.err") {
    std::string program = argv.at(0);
    // A name without a slash is taken as a built tool and resolved through harness::build_path; a
    // path is used as given.
    if (program.find('/') == std::string::npos) program = harness::build_path(program).string();
    int in_pipe[2];
    // The parent keeps the write end, so a read on the child's standard input blocks instead of
    // seeing end of file until wait() closes it.
    if (pipe(in_pipe)) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        int out = open(out_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in_pipe[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        // The child closes the originals after dup2 so that the parent's end is the only write end
        // open; otherwise the child would hold its own input open and never see end of file.
        for (int fd : {in_pipe[0], in_pipe[1], out, err}) close(fd);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args{program.data()};
        for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
        args.push_back(nullptr);
        execv(program.c_str(), args.data());
        // Reached only when execv fails, so wait() reports 127; _exit skips the atexit handlers
        // and stdio buffers copied from the parent.
        _exit(127);
    }
    close(in_pipe[0]);
    stdin_fd_ = in_pipe[1];
}

Background::~Background() {
    // A zero limit kills a child that is still running at once and then reaps it.
    if (pid_ > 0) wait(std::chrono::seconds(0));
}

std::optional<int> Background::wait(std::chrono::seconds limit) {
    // Closing standard input first lets a program that waits for a key see end of input and
    // finish.
    if (stdin_fd_ >= 0) close(stdin_fd_);
    stdin_fd_ = -1;
    int status = 0;
    const bool ended = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) {
        kill(pid_, SIGKILL);
        // The blocking waitpid after SIGKILL reaps the killed child so no zombie is left.
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    if (!ended) return std::nullopt;
    // An exit with 3 gives 3; a death by SIGTERM (15) gives 128 + 15 = 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Background::out() const { return harness::read_text(out_file_); }
std::string Background::err() const { return harness::read_text(err_file_); }

harness::RunResult run_within(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                              std::chrono::seconds limit) {
    // out() and err() are read while scratch is still in scope, before the function returns.
    harness::TempDir scratch;
    Background program(argv, env, scratch.path());
    const std::optional<int> code = program.wait(limit);
    return {code.value_or(-1), program.out(), program.err()};
}

std::string show_line(const std::filesystem::path& dir, const std::string& label) {
    const harness::RunResult shown = run_within({"vboard", "show", dir.string()});
    // The error text is returned as the field, so a failed comparison in a test shows why show
    // failed.
    if (shown.exit_code != 0) return "(vboard show: " + shown.err + ")";
    // The leading newline makes the label match only at the start of a line.
    const size_t at = shown.out.find("\n" + label + " ");
    if (at == std::string::npos) return "(no " + label + " line)";
    size_t begin = shown.out.find_first_not_of(' ', at + 1 + label.size());
    // A long field goes on in lines indented under its text.
    std::string text;
    // Each continuation line starts with a newline and ten spaces, 11 characters, which begin =
    // end + 11 skips; "boot  from the main\n          module\n" gives "from the main module".
    for (size_t end; (end = shown.out.find('\n', begin)) != std::string::npos; begin = end + 11) {
        text += (text.empty() ? "" : " ") + shown.out.substr(begin, end - begin);
        if (shown.out.compare(end, 11, "\n          ") != 0) break;
    }
    return text;
}

}  // namespace vboard_test
