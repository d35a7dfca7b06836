/*
 * Feeds the command line to handle_option one argument at a time. An "@" argument switches the
 * source to a response file until that file ends. parse_options copies each argv entry, or each
 * argument-bearing piece of the response file, into a fixed buffer and passes it to
 * handle_argument. The first result other than PARSE_GO_ON stops the loop, and parse_command_line
 * then ends the process with it.
 */
#include "driver/command_line.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "driver/file_open.h"
#include "driver/usage_text.h"
#include "machine/platform.h"

namespace {

// Handles an argument that is not an option; may open a response file.
int handle_argument(const char* argument, ResponseFile& response) {
    // A leading "/" or "-" marks an option and "@" marks a response file; any other text is
    // refused.
    if (argument[0] == '/' || argument[0] == '-') return handle_option(argument);
    if (argument[0] != '@') {
        return refuse_command_line(std::string(argument) + " is not an option (options start with / or -)");
    }
    // Only one response file is read at a time, so an "@" line inside one ends the run.
    if (response.file != nullptr) {
        stdout_write("Already in response file mode.\n");
        stderr_line(std::string("pyreload: a response file cannot name another (") + argument + ")");
        return EXIT_COMMAND_LINE;
    }
    // The name starts after the "@", and the byte count starts again at zero.
    response = ResponseFile{open_readable_file(argument + 1), 0};
    if (response.file != nullptr) return PARSE_GO_ON;
    stderr_line(std::string("pyreload: cannot open response file ") + (argument + 1) + ": " + std::strerror(errno));
    return EXIT_COMMAND_LINE;
}

std::string response_file_fault(const ResponseFile& response, const char* name) {
    // response_read_piece gives one false for both a read error and running past the limit; the
    // byte count tells them apart.
    if (response.bytes_read > RESPONSE_FILE_LIMIT)
        return std::string("response file ") + name + " is longer than " + std::to_string(RESPONSE_FILE_LIMIT) +
            " bytes";
    return std::string("cannot read response file ") + name;
}

}  // namespace

int parse_options(int argc, char** argv) {
    if (argc <= 1) return refuse_command_line("no options given");
    std::array<char, ARGUMENT_FIELD> argument{};
    std::array<char, LINE_FIELD> piece{};
    ResponseFile response;
    int outcome = PARSE_GO_ON;
    int index = 1;
    while (outcome == PARSE_GO_ON && index < argc) {
        if (response.file == nullptr) {
            // Cutting a long argument would act on an option nobody typed.
            size_t length = std::strlen(argv[index]);
            // For example, a 120-character argument has length 120, which is not below
            // ARGUMENT_FIELD, so it is refused rather than cut.
            if (length >= ARGUMENT_FIELD) {
                outcome = refuse_command_line("argument " + std::to_string(index) + " is longer than " +
                                              std::to_string(ARGUMENT_FIELD - 1) + " characters");
                break;
            }
            std::memcpy(argument.data(), argv[index], length + 1);
        } else {
            // The end is checked before the next read, so the last piece, even an empty one, is
            // handled first; then the index moves past the "@" argument.
            if (std::feof(response.file)) {
                std::fclose(response.file);
                response.file = nullptr;
                ++index;
                continue;
            }
            // A read error would otherwise end the file silently part-way.
            if (!response_read_piece(response, piece)) {
                // argv[index] is still the "@" argument here, so its text after "@" names the
                // file.
                outcome = refuse_command_line(response_file_fault(response, argv[index] + 1));
                break;
            }
            // Comment lines and lines with no letter or digit, such as blank ones, are skipped
            // without moving the index.
            if (!response_piece_is_argument(piece.data())) continue;
            response_piece_argument(piece.data(), argument);
        }
        outcome = handle_argument(argument.data(), response);
        // The index stays on the "@" argument while its file is read.
        if (response.file == nullptr) ++index;
    }
    if (response.file != nullptr) std::fclose(response.file);
    return outcome;
}

int refuse_command_line(const std::string& reason) {
    show_usage();
    stderr_line("pyreload: " + reason);
    return EXIT_COMMAND_LINE;
}

void parse_command_line(int argc, char** argv) {
    int outcome = parse_options(argc, argv);
    // Help, version and the device list return EXIT_DONE, which also ends the process here.
    if (outcome != PARSE_GO_ON) end_process(outcome);
}
