// vboard: creates virtual boards and looks after them.
#include <cstdio>
#include <exception>
#include <string_view>

#include "vboard/commands.h"

namespace {

constexpr const char* USAGE =
    "usage: vboard create DIR [--chip PART] [--image ROM] [--set key=value]...\n"
    "       vboard show DIR\n"
    "       vboard parts\n"
    "       vboard read DIR -o FILE\n"
    "       vboard program DIR FILE\n"
    "       vboard reset DIR\n"
    "       vboard screen DIR [--plain]\n"
    "       vboard smbios [DIR] -o FILE\n";

constexpr int FAILED = 1;
constexpr int MISUSED = 2;

struct Command {
    std::string_view name;
    void (*run)(const vboard::Words&);
};

constexpr Command COMMANDS[] = {
    {"create", vboard::create_command}, {"show", vboard::show_command},
    {"parts", vboard::parts_command},   {"read", vboard::read_command},
    {"program", vboard::program_command}, {"reset", vboard::reset_command},
    {"screen", vboard::screen_command}, {"smbios", vboard::smbios_command},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return MISUSED;
    }
    std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    vboard::Words words(argv + 2, argv + argc);
    for (const Command& command : COMMANDS) {
        if (command.name != name) continue;
        try {
            command.run(words);
            return 0;
        } catch (const vboard::CommandError& e) {
            std::fprintf(stderr, "vboard %s: %s (vboard --help shows the usage)\n", argv[1], e.what());
            return MISUSED;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vboard %s: %s\n", argv[1], e.what());
            return FAILED;
        }
    }
    std::fprintf(stderr, "vboard: unknown command %s (vboard --help shows the usage)\n", argv[1]);
    return MISUSED;
}
