// vboard: creates virtual boards and looks after them.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "romkit/tool_words.h"
#include "tool_version.h"
#include "vboard/commands.h"

namespace {

// One subcommand: the name typed after vboard, the synopsis and help text that usage() and --help
// show, and the function it runs.
struct Command {
    std::string_view name;
    std::string_view synopsis;  // the words after "vboard NAME"
    std::string_view help;
    // Receives only the words after the subcommand name, because run drops argv[0] and argv[1].
    void (*run)(const vboard::Words&);
};

// The dispatch table. main matches argv[1] against each name in this order, and usage() lists the
// commands in the same order. Adding a command means adding an entry here and declaring its
// function in commands.h.
constexpr Command COMMANDS[] = {
    {"create", "[DIR] [--chip PART] [--image ROM] [--set key=value]...",
     "Creates a board in DIR, an empty or new directory, and boots it. --chip names the\n"
     "flash part (default SST SST39SF020): a name as 'vboard parts' or 'pyreload /DEV'\n"
     "prints it, its model alone (39SF040) or its id pair (BF:B7). --image is the\n"
     "chip's contents, exactly the part's size (default: the built-in sample BIOS).\n"
     "--set gives a setting of board.ini, checked as pyreload checks it.\n",
     vboard::create_command},
    {"show", "[DIR]",
     "Shows the board: its chip, whether its files are whole, the running BIOS's model,\n"
     "version and date, the last boot, the DMI values of its SMBIOS table with the\n"
     "pyreload option that sets each, the CMOS checksum, the last run and the settings.\n",
     vboard::show_command},
    {"set", "[DIR] key=value...",
     "Changes settings of board.ini, checked as 'create --set' checks them; the chip\n"
     "stays the one the board was created with.\n",
     vboard::set_command},
    {"unset", "[DIR] key...",
     "Removes settings from board.ini, so they take their defaults. DIR is told from\n"
     "a key by a '/' in it or by holding a board.\n",
     vboard::unset_command},
    {"parts", "", "Lists the flash parts a board can carry: name, id pair, type code and size.\n",
     vboard::parts_command},
    {"read", "[DIR] -o FILE",
     "Writes the whole chip into FILE (- for standard output), as an external programmer reads it.\n",
     vboard::read_command},
    {"program", "[DIR] FILE",
     "Writes FILE over the whole chip, as an external programmer does with the board off;\n"
     "FILE must be the chip's size. The board runs it at its next boot (vboard reset).\n",
     vboard::program_command},
    {"reset", "[DIR]", "Boots the board again and prints how the boot went.\n", vboard::reset_command},
    {"screen", "[DIR] [--plain]",
     "Shows the last screen pyreload left on the board: in colour in a terminal, as\n"
     "plain text when piped or with --plain.\n",
     vboard::screen_command},
    {"smbios", "[DIR] -o FILE",
     "Writes the SMBIOS table of the last boot into FILE (- for standard output) as\n"
     "'dmidecode --dump-bin' does, so 'dmidecode --from-dump FILE' reads it.\n",
     vboard::smbios_command},
    {"map", "[DIR] [--svg FILE]",
     "Draws what lies where on the board's chip, as 'romkit map' draws an image: one row\n"
     "per 64 KB, one cell per 1 KB, each lettered (and, on a terminal without NO_COLOR,\n"
     "coloured) by the region covering most of it, then a legend of every region's\n"
     "offset and length in hex. --svg also writes the map as an SVG (- for standard\n"
     "output, instead of the text).\n",
     vboard::map_command},
    {"rehearse", "[DIR] ROMFILE [pyreload options] [--cuts N] [--svg FILE] [--each]",
     "Rehearses power cuts during 'pyreload /AUTO:ROMFILE [options]' on copies of the\n"
     "board (the board itself is only read): the update once uncut, then N times\n"
     "(default 100) with the power cut in the middle of each of N equal stretches of its\n"
     "write cycles; each copy rebooted and, where it starts, updated again and compared\n"
     "with the uncut result. Prints the boots by what the chip was doing at the cut,\n"
     "the share of the run a cut leaves a dead board and a verdict; --each lists every\n"
     "cut, --svg plots them (- for standard output, instead of the text). DIR is the\n"
     "first word when it is a directory. The copies run as many at once as there are cores.\n",
     vboard::rehearse_command},
};

// General help handed to answer_tool_words through ToolText. Its DIR default describes what
// board_dir falls back to when no directory is given.
constexpr std::string_view ABOUT =
    "vboard makes and looks after the virtual boards pyreload runs on.\n"
    "\n"
    "DIR is a board directory; left out, it is the board pyreload uses: $PYRELOAD_BOARD,\n"
    "or ${XDG_STATE_HOME:-$HOME/.local/state}/pyreload/board.\n"
    "'vboard COMMAND --help' tells more of a command; 'man vboard' tells all.\n"
    "\n"
    "Exit codes: 0 done, 1 the command failed, 2 a usage error.\n";

std::string usage() {
    std::string text;
    for (const Command& command : COMMANDS) {
        // The first line gets "usage: " and the rest are indented seven spaces to line up under
        // it, e.g. "usage: vboard create ..." then "       vboard show [DIR]".
        text += text.empty() ? "usage: " : "       ";
        text += "vboard " + std::string(command.name);
        // A command with an empty synopsis, such as parts, gets no trailing space.
        if (!command.synopsis.empty()) text += " " + std::string(command.synopsis);
        text += "\n";
    }
    // The last line covers the tool-wide words that main answers before dispatching.
    return text + "       vboard --help | --version\n";
}

int run(const Command& command, int argc, char** argv) {
    // Help is checked before the command runs, so "vboard map --help" shows help even when the
    // other words are wrong.
    if (romkit::asks_for_help(argc, argv))
        return romkit::show_command_help("vboard", command.name, command.synopsis, command.help);
    try {
        // Words start at argv + 2, skipping the program name and the command name.
        command.run(vboard::Words(argv + 2, argv + argc));
        return romkit::TOOL_DONE;
    } catch (const vboard::CommandError& e) {
        std::fprintf(stderr, "vboard %s: %s (vboard %s --help shows its usage)\n", command.name.data(), e.what(),
                     command.name.data());
        return romkit::TOOL_MISUSED;
    } catch (const std::exception& e) {
        // Any other exception, such as a missing board or an unreadable file, is a failed command
        // with its one-line reason.
        std::fprintf(stderr, "vboard %s: %s\n", command.name.data(), e.what());
        return romkit::TOOL_FAILED;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // usage() is built from COMMANDS, so the listing always matches the table.
    const romkit::ToolText tool{"vboard", usage(), ABOUT, TOOL_VERSION};
    // A returned value means the tool-wide words were answered and main exits with that code.
    if (const auto code = romkit::answer_tool_words(tool, argc, argv)) return *code;
    // Linear search: the first command whose name equals argv[1] runs.
    for (const Command& command : COMMANDS)
        if (command.name == argv[1]) return run(command, argc, argv);
    // Reached when argv[1] names no command in the table.
    return romkit::refuse_unknown_word("vboard", argv[1]);
}
