// The LH5 decoder as the model check runs it: the module read into a zeroed
// 128 KB half of the workspace and decoded into the other half. A malformed
// code table ends the program with "Bad table" and exit code 1; that end is
// caught here and must be exactly that, and only where the core reports a
// malformed table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fake_machine.h"
#include "lh5/lh5_core.h"
#include "lh5/lzh_extract.h"
#include "program_state.h"

namespace {

constexpr size_t WORKSPACE_HALF = 131072;
constexpr int CORE_BAD_TABLE = 2;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "lh5_decoder: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input(WORKSPACE_HALF, 0);
    std::copy_n(data, std::min(size, WORKSPACE_HALF), input.begin());

    fuzz::machine_new_run();
    fuzz::program_new_run();
    std::vector<uint8_t> extracted(WORKSPACE_HALF, 0);
    int result = 0;
    bool ended = false;
    try {
        result = lzh_extract(input, extracted);
    } catch (const fuzz::ProcessEnded& end) {
        ended = true;
        if (end.code != 1) finding("the decoder ended the process with a code other than 1");
        if (fuzz::machine_stdout() != "Bad table\n") finding("the decoder ended the process without \"Bad table\"");
    }
    if (!ended && !fuzz::machine_stdout().empty()) finding("the decoder wrote text without ending the process");

    // The core alone, from the same fresh state, must say the same.
    fuzz::program_new_run();
    std::vector<uint8_t> decoded(WORKSPACE_HALF, 0);
    const int core = lzh_decode_module(input, decoded);
    if (ended != (core == CORE_BAD_TABLE)) finding("\"Bad table\" and the core's malformed table disagree");
    if (!ended && core != result) finding("lzh_extract and lzh_decode_module disagree");
    if (!ended && decoded != extracted) finding("the same module decoded twice gives different bytes");
    return 0;
}
