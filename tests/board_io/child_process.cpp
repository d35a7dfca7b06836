/*
 * Runs a test body in a forked child with a prepared environment and collects its output and exit
 * status. run_child connects stdin, stdout and stderr to pipes and feeds the input. drain() then
 * reads both output pipes until they close, and only after that does wait_exit() reap the child.
 * run_child_on_terminal instead makes a pseudo-terminal the child's controlling terminal and
 * stdin, and its stdout if asked. It types the input once canonical mode is off and reports the
 * terminal output and whether echo and canonical mode were back on at the end. Both flush stdio
 * before forking, so buffered output is not written twice.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace board_io_test {

namespace {

void prepare_environment(const Environment& env) {
    // Clears these first so the parent's values never reach the child. An entry with an empty
    // value is still set, as an empty string.
    for (const char* name : {"PYRELOAD_BOARD", "XDG_STATE_HOME", "NO_COLOR"}) unsetenv(name);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
}

// _exit skips the atexit handlers and static destructors inherited from the test process, so stdio
// is flushed by hand first.
[[noreturn]] void run_body(const std::function<void()>& body) {
    body();
    std::fflush(nullptr);
    _exit(0);
}

// Appends what a read of `fd` gave to its sink, or closes `fd` at its end.
void deliver(std::vector<int>& fds, const std::vector<std::string*>& sinks, int fd, const char* buffer, ssize_t n) {
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] != fd) continue;
        // End of file (0) and an error (negative) both close the descriptor.
        if (n > 0) {
            sinks[i]->append(buffer, size_t(n));
        } else {
            close(fds[i]);
            fds[i] = -1;
        }
    }
}

// Reads every descriptor of `fds` until all are closed; the entries for
// `fds` go to the matching `sinks`.
void drain(std::vector<int> fds, std::vector<std::string*> sinks) {
    char buffer[4096];
    for (;;) {
        std::vector<pollfd> polled;
        for (int fd : fds)
            if (fd >= 0) polled.push_back({fd, POLLIN, 0});
        if (polled.empty()) return;
        // After 10 seconds without data, or on a poll error, it stops with what it has read so
        // far.
        if (poll(polled.data(), polled.size(), 10000) <= 0) return;
        for (const pollfd& p : polled) {
            if (!p.revents) continue;
            ssize_t n = read(p.fd, buffer, sizeof buffer);
            deliver(fds, sinks, p.fd, buffer, n);
        }
    }
}

int wait_exit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal is reported as 128 plus the signal, so SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

harness::RunResult run_child(const std::function<void()>& body, const Environment& env, const std::string& input) {
    std::fflush(nullptr);
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        prepare_environment(env);
        run_body(body);
    }
    // The parent drops its copies of the child's ends; otherwise the output pipes would never
    // reach end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Small inputs fit the pipe; the child reads them at its own pace.
    if (!input.empty() && write(in_pipe[1], input.data(), input.size()) != ssize_t(input.size()))
        throw std::runtime_error("child input");
    // Closing stdin lets the child see end of file after the input.
    close(in_pipe[1]);
    harness::RunResult result;
    // Draining before waitpid keeps a child that fills a pipe from blocking forever.
    drain({out_pipe[0], err_pipe[0]}, {&result.out, &result.err});
    result.exit_code = wait_exit(pid);
    return result;
}

TerminalRun run_child_on_terminal(const std::function<void()>& body, const std::string& typed, bool output_on_terminal,
                                  const Environment& env) {
    std::fflush(nullptr);
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        // A new session lets the pty become the child's controlling terminal.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(output_on_terminal ? slave : out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {master, slave, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        prepare_environment(env);
        run_body(body);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Typed only once the child has its terminal in raw mode.
    for (int tries = 0; !typed.empty() && tries < 500; ++tries) {
        termios mode{};
        tcgetattr(slave, &mode);
        if (!(mode.c_lflag & ICANON)) break;
        usleep(10000);
    }
    if (!typed.empty() && write(master, typed.data(), typed.size()) != ssize_t(typed.size()))
        throw std::runtime_error("typing");
    TerminalRun run;
    std::string ignored;
    // The terminal side stays open while the child lives; read it until
    // the child's pipes close, then whatever is left.
    int flags = fcntl(master, F_GETFL);
    // Non-blocking, so the final read loop ends when the terminal has nothing left instead of
    // waiting.
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    std::vector<int> fds = {out_pipe[0], err_pipe[0]};
    std::vector<std::string*> sinks = {&run.result.out, &run.result.err};
    char buffer[4096];
    for (;;) {
        std::vector<pollfd> polled = {{master, POLLIN, 0}};
        for (int fd : fds)
            if (fd >= 0) polled.push_back({fd, POLLIN, 0});
        // Only the master is left, so both pipes have closed.
        if (polled.size() == 1) break;
        if (poll(polled.data(), polled.size(), 10000) <= 0) break;
        for (const pollfd& p : polled) {
            if (!p.revents) continue;
            ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (p.fd == master) {
                if (n > 0) run.terminal_output.append(buffer, size_t(n));
                continue;
            }
            deliver(fds, sinks, p.fd, buffer, n);
        }
    }
    run.result.exit_code = wait_exit(pid);
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) run.terminal_output.append(buffer, size_t(n));
    termios mode{};
    tcgetattr(slave, &mode);
    // True only if ECHO and ICANON are both set once the child has ended.
    run.echo_restored = (mode.c_lflag & ECHO) && (mode.c_lflag & ICANON);
    close(master);
    close(slave);
    return run;
}

}  // namespace board_io_test
