#pragma once
// Running the tools for tests that act on a program while it runs (a signal
// in the middle of an update) or that must not wait for ever on one that
// hangs, and reading what vboard shows.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"

namespace vboard_test {

class Background {
public:
    // Standard input stays open (a key wait waits) until wait() or the end;
    // standard output and errors go to files in `scratch`.
    Background(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::filesystem::path& scratch);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    pid_t pid() const { return pid_; }
    // Waits up to `limit` for the end: exit code, or 128 + the signal; the
    // program is killed and nullopt returned when it is still running then.
    std::optional<int> wait(std::chrono::seconds limit);
    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::filesystem::path out_file_;
    std::filesystem::path err_file_;
};

// harness::run with empty standard input and a time limit far above what the
// run needs: a program that blocks is killed and its exit code is -1.
harness::RunResult run_within(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                              std::chrono::seconds limit = std::chrono::seconds(60));

// The field `label` of `vboard show DIR`, its folded lines joined again.
std::string show_line(const std::filesystem::path& dir, const std::string& label);

// Waits up to `limit` until `done` holds, checking every few milliseconds.
template <typename Condition>
bool eventually(Condition done, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vboard_test
