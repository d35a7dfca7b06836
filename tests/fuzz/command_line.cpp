// The command line and its response file, parsed by the program and by an
// independent model: the outcome, the flags, the file names and the DMI
// block the items rebuild must agree.
//
// Input: the arguments, each ended by a NUL, then a second NUL and the
// response file's bytes. An argument starting with "@" names that file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "command_line_model.h"
#include "dmi/dmi.h"
#include "driver/command_line.h"
#include "driver/run_state.h"
#include "fake_machine.h"
#include "program_state.h"
#include "romkit/image_report.h"

namespace {

// Aborting makes the fuzzing engine keep this input as a crash, with the message on stderr.
[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "command_line: %s\n", what.c_str());
    std::abort();
}

// In memory where the machine has it: a file is written for every input.
const std::string& response_path() {
    // Built once per process. The process id keeps parallel fuzzing processes from sharing one
    // file.
    static const std::string path =
        (std::filesystem::path(std::filesystem::exists("/dev/shm") ? "/dev/shm"
                                                                   : std::filesystem::temp_directory_path()) /
         ("pyreload-fuzz-response-" + std::to_string(getpid())))
            .string();
    return path;
}

void remove_response_file() { std::remove(response_path().c_str()); }

// Called for every input, even one with empty response bytes, so an "@" argument always names an
// existing file.
void write_response_file(const std::string& bytes) {
    std::FILE* file = std::fopen(response_path().c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        finding("cannot write the response file");
    std::fclose(file);
}

// Arguments are the NUL-separated pieces before the first double NUL, and the response is the
// bytes after it. With no double NUL, every byte goes to the arguments and the response is empty.
// Example: "a\0@x\0\0R" gives arguments "a" and "@x" and response "R"; a leading NUL gives an
// empty first argument.
void split_input(const std::string& input, std::vector<std::string>& arguments, std::string& response) {
    const size_t end = input.find(std::string("\0\0", 2));
    const std::string list = input.substr(0, end);
    response = end == std::string::npos ? std::string() : input.substr(end + 2);
    for (size_t at = 0; at < list.size();) {
        const size_t stop = std::min(list.find('\0', at), list.size());
        arguments.push_back(list.substr(at, stop - at));
        at = stop + 1;
    }
}

// Fills an erased buffer with what dmi_init_block and dmi_rebuild make of the items parse_options
// left pending, then compares it with the model's items.
void check_dmi_block(const fuzz::ParsedRun& expected) {
    std::vector<uint8_t> block(DMI_BLOCK_SIZE, 0xFF);
    dmi_init_block(block.data());
    const uint16_t rebuilt = dmi_rebuild(block.data(), DMI_BLOCK_SIZE);
    // dmi_rebuild must return 1 exactly when the model kept any item, and 0 otherwise.
    if (rebuilt != (expected.dmi_items.empty() ? 0 : 1)) finding("the DMI block was not rebuilt as the items ask");
    const romkit::DmiReport report = romkit::read_dmi_block(block);
    if (!report.signature || !report.checksum_ok || !report.problem.empty())
        finding("the rebuilt DMI block is damaged");
    if (report.items.size() != expected.dmi_items.size()) finding("the rebuilt DMI block holds other items");
    auto want = expected.dmi_items.begin();
    for (const romkit::DmiItem& item : report.items) {
        // The model's std::map runs in ascending id order, so the block must list its ids
        // ascending. The equal sizes checked above keep want in range.
        if (item.id != want->first) finding("the rebuilt DMI block holds other ids, or out of order");
        // An item with no model value is a seeded UUID, whose bytes vary, so only its 16-byte
        // length is checked.
        const bool value_ok = want->second ? item.value == *want->second : item.value.size() == 16;
        if (!value_ok) finding("DMI item " + std::to_string(item.id) + " holds another value");
        ++want;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(remove_response_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments;
    std::string response;
    split_input(std::string(reinterpret_cast<const char*>(data), size), arguments, response);
    write_response_file(response);
    // Every "@" argument is pointed at this process's file, and the model sees the same rewritten
    // arguments.
    for (std::string& argument : arguments)
        if (!argument.empty() && argument[0] == '@') argument = "@" + response_path();
    const fuzz::ParsedRun expected = fuzz::model_parse(arguments, response);

    std::vector<std::string> argv_text = {"pyreload"};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of argv_text, so argv_text must not change size after this
    // loop.
    for (std::string& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);

    // Both runs are reset so that state left by an earlier input cannot leak into this parse.
    fuzz::machine_new_run();
    fuzz::program_new_run();
    const int outcome = parse_options(static_cast<int>(argv_text.size()), argv.data());
    if (outcome != expected.outcome)
        finding("the parse ends with " + std::to_string(outcome) + ", the model with " +
                std::to_string(expected.outcome));
    // Any other outcome ends the program's work, so there are no flags, names or items to compare.
    if (outcome != PARSE_GO_ON) return 0;
    if (run_flags != expected.flags) finding("the flags differ from the model's");
    if (rom_file_name != expected.rom_file) finding("the ROM file name differs from the model's");
    if (dump_file_name != expected.dump_file) finding("the dump file name differs from the model's");
    check_dmi_block(expected);
    return 0;
}
