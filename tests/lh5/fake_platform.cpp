// The two platform calls the decoder makes. Death tests watch the child's
// standard error, so the program's standard output text goes there.
#include <cstdio>
#include <cstdlib>

#include "machine/platform.h"

void stdout_write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void end_process(int code) {
    std::fflush(stderr);
    std::_Exit(code);
}
