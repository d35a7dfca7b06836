/*
 * Holds the program's fixed texts for exact comparison: the usage text shown for help and after
 * command-line errors, and the list of supported parts printed for /DEV. The list is kept as
 * pieces that tests join in order to build the expected output. Comparison is byte for byte, so
 * any change to spacing or wording in the program must be matched here.
 */
#pragma once
// The program's fixed texts as a user sees them, written out independently.
#include <string>
#include <vector>

// Ends with the response-file line and its newline; no blank line follows.
inline const std::string EXPECTED_USAGE =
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

// The first piece is the heading; each size group starts with a blank line and its banner.
inline const std::vector<std::string> EXPECTED_DEVICE_PIECES = {
    "The flash parts supported by PYRELOAD are as the followings.\n",
    "\n=======  2 Mega-Bit Devices List =======\n",
    "SST 29EE020\n",
    "Winbond W29C020\n",
    "ATMEL AT29C020A\n",
    "IMT IM29F002T\n",
    "SST SST39SF020\n",
    "MOSEL VITELIC V29C51002T\n",
    "ATMEL AT49F002T\n",
    "SGS-THOMSON M29F002T\n",
    "AMD Am29F002NT\n",
    "MXIC MX29F002NT\n",
    "PMC PM29F002T\n",
    "EON EN29F002NT\n",
    "Intel 82802AA\n",
    "SST 49LF002\n",
    "Winbond W49F002U\n",
    "\n=======  4 Mega-Bit Devices List =======\n",
    "Intel 82802AB\n",
    "SST 49LF004\n",
    "AMD Am29F040B\n",
    "MOSEL VITELIC V29C51004T\n",
    "SST 28SF040A\n",
};
