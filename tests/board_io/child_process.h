#pragma once
// Runs a piece of this test program in a child process, the way the board
// meets a process: its own standard streams, environment and exit.
#include <functional>
#include <map>
#include <string>

#include "support/harness.h"

namespace board_io_test {

using Environment = std::map<std::string, std::string>;

// `body` runs in the child with standard input from `input` (then its end),
// output and errors captured; the board variables are cleared first, then
// `env` applied. A body that returns ends the child with 0.
harness::RunResult run_child(const std::function<void()>& body, const Environment& env = {},
                             const std::string& input = "");

// The same with standard input on a pseudo-terminal: `typed` is typed on
// it once the child runs; `terminal_output` receives what the child wrote
// to the terminal when standard output is the terminal too.
struct TerminalRun {
    harness::RunResult result;
    std::string terminal_output;
    bool echo_restored = false;
};
TerminalRun run_child_on_terminal(const std::function<void()>& body, const std::string& typed, bool output_on_terminal,
                                  const Environment& env = {});

}  // namespace board_io_test
