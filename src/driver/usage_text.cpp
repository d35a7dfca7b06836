/*
 * Writes the program's fixed texts to standard output. These are the usage screen, the supported
 * flash parts from the two device tables, and the version line.
 */
#include "driver/usage_text.h"

#include <string>
#include <string_view>

#include "driver/device_list.h"
#include "machine/platform.h"
#include "tool_version.h"

namespace {

// Shown for /H, /? and --help and ahead of every command-line refusal; a refusal's reason then
// follows on standard error.
constexpr std::string_view USAGE_TEXT =
    "Velmora ACPI BIOS PYRELOAD 1.23\n"
    "\n"
    "USAGE:  PYRELOAD [options] [@rspFile]\n"
    "     /AUTO:ROMFile     Update flash with ROMFile\n"
    "     /DUMP:DumpFile    Dump the contents of flash memory.\n"
    "     /C                Clear CMOS checksum after programming.\n"
    "     /CDMI             Clear/Update DMI.\n"
    "     /CESCD            Clear/Update ESCD.\n"
    "     /IDMI             Clear DMI.\n"
    "     /DEV              List flash devices currently supported by PYRELOAD.\n"
    "     /RESET            Reset after programming completed.\n"
    "     /RESETMESSAGE     Same as RESET but stop for user to press any key.\n"
    "     /H or /?          This help screen.\n"
    "     /PN               Check the BIOS Model.\n"
    "     /Txxxx:string     Update DMI parameter by type number.\n"
    "     /UUID:seed        same as /DUS: but by seed.\n"
    "     /Dxx:string       Update DMI parameter.\n"
    "     /DO(1~9):string   Update OEM string.\n"
    "     @rspFile          Response file containing more options.\n";

}  // namespace

void show_usage() { stdout_write(USAGE_TEXT); }

void show_device_list() {
    stdout_write("The flash parts supported by PYRELOAD are as the followings.\n");
    stdout_write("\n=======  2 Mega-Bit Devices List =======\n");
    // Only the names are printed, in table order; the identification bytes are not used here.
    for (const ListedDevice& device : TWO_MEGABIT_DEVICES) stdout_write(std::string(device.name) + "\n");
    stdout_write("\n=======  4 Mega-Bit Devices List =======\n");
    for (const ListedDevice& device : FOUR_MEGABIT_DEVICES) stdout_write(std::string(device.name) + "\n");
}

// --version prints only this one line, made from TOOL_VERSION.
void show_version() { stdout_write(std::string("pyreload ") + TOOL_VERSION + "\n"); }
