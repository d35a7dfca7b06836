#include "driver/command_line.h"

#include <array>
#include <cstring>

#include "driver/file_open.h"
#include "driver/usage_text.h"
#include "machine/platform.h"

namespace {

// Handles an argument that is not an option; may open a response file.
int handle_argument(const char* argument, ResponseFile& response) {
    if (argument[0] == '/' || argument[0] == '-') return handle_option(argument);
    if (argument[0] != '@') {
        show_usage();
        return EXIT_COMMAND_LINE;
    }
    if (response.file != nullptr) {
        stdout_write("Already in response file mode.\n");
        return EXIT_COMMAND_LINE;
    }
    response = ResponseFile{open_readable_file(argument + 1), 0};
    return response.file != nullptr ? PARSE_GO_ON : EXIT_COMMAND_LINE;
}

}  // namespace

int parse_options(int argc, char** argv) {
    if (argc <= 1) {
        show_usage();
        return EXIT_COMMAND_LINE;
    }
    std::array<char, ARGUMENT_FIELD> argument{};
    std::array<char, LINE_FIELD> piece{};
    ResponseFile response;
    int outcome = PARSE_GO_ON;
    int index = 1;
    while (outcome == PARSE_GO_ON && index < argc) {
        if (response.file == nullptr) {
            // Cutting a long argument would act on an option nobody typed.
            size_t length = std::strlen(argv[index]);
            if (length >= ARGUMENT_FIELD) {
                show_usage();
                outcome = EXIT_COMMAND_LINE;
                break;
            }
            std::memcpy(argument.data(), argv[index], length + 1);
        } else {
            if (std::feof(response.file)) {
                std::fclose(response.file);
                response.file = nullptr;
                ++index;
                continue;
            }
            // A read error would otherwise end the file silently part-way.
            if (!response_read_piece(response, piece)) {
                show_usage();
                outcome = EXIT_COMMAND_LINE;
                break;
            }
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

void parse_command_line(int argc, char** argv) {
    int outcome = parse_options(argc, argv);
    if (outcome != PARSE_GO_ON) end_process(outcome);
}
