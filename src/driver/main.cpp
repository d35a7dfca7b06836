#include <csignal>

#include "driver/run_state.h"
#include "machine/platform.h"

int main(int argc, char** argv) {
    // A reader that goes away (a dump piped into "head") is a failed write
    // the dump reports, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    platform_attach();
    end_process(run_driver(argc, argv));
}
