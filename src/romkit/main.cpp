// romkit: builds, inspects and takes apart BIOS images.
#include <cstdio>
#include <string>
#include <string_view>

#include "romkit/commands_archive.h"
#include "romkit/commands_codec.h"
#include "romkit/commands_image.h"
#include "romkit/commands_map.h"
#include "romkit/tool_words.h"
#include "tool_version.h"

namespace {

// One subcommand: its name is matched exactly against the first word, and synopsis and help feed
// the usage text and the command's --help.
struct Command {
    std::string_view name;
    std::string_view synopsis;  // the words after "romkit NAME"
    std::string_view help;
    // Gets the words from the command's own name on, so argv[0] is the name and the options start
    // at argv[1].
    int (*run)(int argc, char** argv);
};

// The order here is both the order of the usage lines and the order main searches in; a name
// listed twice would only ever reach its first entry.
constexpr Command COMMANDS[] = {
    {"build", "DESC.ini -o ROM",
     "Builds a BIOS image from a description: the modules, the area map, the DMI block\n"
     "and the boot block it names, with every checksum set. ROM - writes the image to\n"
     "standard output.\n",
     romkit_cmd_build},
    {"info", "ROM",
     "Tells what an image holds. The first line says whether the file is an image of\n"
     "this BIOS format at all; a file that is not gets its size and exit code 1. For\n"
     "an image: its size and byte sum, each module with its offset, name, sizes and\n"
     "checks, the main module's decoding with its BIOS version and date, the area map,\n"
     "the DMI block and its items (each named, with the pyreload option that sets it),\n"
     "and the boot block.\n",
     romkit_cmd_info},
    {"map", "ROM [--svg FILE]",
     "Draws what lies where in an image: one row per 64 KB, one cell per 1 KB, each\n"
     "lettered (and, on a terminal without NO_COLOR, coloured) by the region covering\n"
     "most of it, then a legend of every region's offset and length in hex. The regions\n"
     "are those romkit info reads. --svg also writes the map as an SVG (- for standard\n"
     "output, instead of the text).\n",
     romkit_cmd_map},
    {"pack", "IN -o OUT [--name N] [--stamp HEX] [--method lh5|lh0]",
     "Packs IN as one module of a level-1 LZH archive, as the image's modules are\n"
     "stored. --name gives the member's name (default IN's file name), --stamp its\n"
     "MS-DOS time stamp (default IN's modification time), --method forces lh5 or lh0\n"
     "(default: the smaller).\n",
     romkit_cmd_pack},
    {"unpack", "IN -o OUT",
     "Decodes the only member of the LZH archive IN into OUT (OUT - is standard\n"
     "output). An archive of several members is refused: romkit x extracts them.\n",
     romkit_cmd_unpack},
    {"list", "ARCHIVE | ROM",
     "Lists the members of an LZH archive: packed and original size, ratio, method,\n"
     "CRC-16, time stamp, header level and name, and their total. Given a BIOS image,\n"
     "lists its modules with their offsets.\n",
     romkit_cmd_list},
    {"test", "ARCHIVE",
     "Decodes every member of an LZH archive and checks its CRC-16, one line a member;\n"
     "ends 1 when any member fails.\n",
     romkit_cmd_test},
    {"x", "ARCHIVE [-C DIR] [-f] [MEMBER...]",
     "Extracts the members of an LZH archive, or those named, into DIR (default the\n"
     "current directory; made when missing), one line a member. A member whose name\n"
     "is absolute, has a .. component or leads through a symbolic link is refused:\n"
     "nothing is written outside DIR. An existing file is kept unless -f is given.\n"
     "Ends 1 when any member is refused or fails.\n",
     romkit_cmd_x},
    {"extract", "ROM OFFSET|NAME -o OUT",
     "Decodes a module of an image into OUT (OUT - is standard output), as the flash\n"
     "utility reads it: the module named NAME, or the one whose header starts at\n"
     "OFFSET (decimal, 0x-prefixed or h-suffixed hexadecimal). romkit list shows the\n"
     "modules' offsets and names.\n",
     romkit_cmd_extract},
};

// Handed to answer_tool_words together with the usage and version as the tool's texts.
constexpr std::string_view ABOUT =
    "romkit builds, inspects and takes apart BIOS images of this format and the LZH\n"
    "archives their modules are made of.\n"
    "\n"
    "'romkit COMMAND --help' tells more of a command; 'man romkit' tells all.\n"
    "\n"
    "Exit codes: 0 done, 1 the command failed, 2 a usage error.\n";

// Builds one line per command. The first is prefixed 'usage: romkit ' and the rest are indented by
// spaces of the same width so the synopses line up, and a last line covers the tool-wide words.
// Example: 'usage: romkit build DESC.ini -o ROM', then '       romkit info ROM'.
std::string usage() {
    std::string text;
    for (const Command& command : COMMANDS)
        text += (text.empty() ? "usage: romkit " : "       romkit ") + std::string(command.name) + " " +
            std::string(command.synopsis) + "\n";
    return text + "       romkit --help | --version\n";
}

}  // namespace

int main(int argc, char** argv) {
    const romkit::ToolText tool{"romkit", usage(), ABOUT, TOOL_VERSION};
    // A code from answer_tool_words ends the program at once; only otherwise is argv[1] read below
    // as the command word.
    if (const auto code = romkit::answer_tool_words(tool, argc, argv)) return *code;
    for (const Command& command : COMMANDS) {
        if (command.name != argv[1]) continue;
        // Help is checked before the command runs, so 'romkit x --help' shows the text and
        // extracts nothing.
        if (romkit::asks_for_help(argc, argv))
            return romkit::show_command_help("romkit", command.name, command.synopsis, command.help);
        // Example: 'romkit unpack a.lzh -o out' reaches romkit_cmd_unpack with argc 4 and the
        // words 'unpack', 'a.lzh', '-o', 'out'.
        return command.run(argc - 1, argv + 1);
    }
    // Reached only when no entry's name equals argv[1].
    return romkit::refuse_unknown_word("romkit", argv[1]);
}
