/*
 * Acts on one option argument. The first letter after "/" or "-", in either case, picks a branch,
 * and keywords match without regard to case. Each accepted option sets bits in run_flags, copies a
 * file name into the run state, or passes the text to the DMI code. Help, version and the device
 * list print and return EXIT_DONE, and a refusal prints the usage and a reason and returns
 * EXIT_COMMAND_LINE.
 */
#include "driver/command_line.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "dmi/dmi.h"
#include "driver/run_state.h"
#include "driver/usage_text.h"

namespace {

struct FlagOption {
    std::string_view keyword;  // compared with the argument from its letter on
    uint32_t flag;
};

// Each keyword must match the whole argument, so "C" never takes "/CHECK" and the order of entries
// does not matter.
constexpr std::array<FlagOption, 8> FLAG_OPTIONS = {{
    {"CHECK", FLAG_CHECK},
    {"CESCD", FLAG_CESCD},
    {"CDMI", FLAG_CDMI},
    {"C", FLAG_CLEAR_CMOS},
    {"IDMI", FLAG_IDMI},
    {"PN", FLAG_CHECK_MODEL},
    {"RESET", FLAG_RESET},
    {"RESETMESSAGE", FLAG_RESET_MESSAGE},
}};

// Only a to z change; keywords are stored in capitals, so this makes matching case-free.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `text` begins with `keyword`, letters in either case.
bool starts_with_keyword(const char* text, std::string_view keyword) {
    for (size_t i = 0; i < keyword.size(); ++i) {
        // Stops at the text's terminator, so a short argument such as "/AU" fails without reading
        // past its end.
        if (text[i] == '\0' || upper(text[i]) != keyword[i]) return false;
    }
    return true;
}

bool equals_keyword(const char* text, std::string_view keyword) {
    return starts_with_keyword(text, keyword) && text[keyword.size()] == '\0';
}

void copy_file_name(std::span<char, FILE_NAME_FIELD> field, const char* name) {
    size_t length = 0;
    // At most 127 characters are copied, and the terminator is always written.
    while (length < field.size() - 1 && name[length] != '\0') {
        field[length] = name[length];
        ++length;
    }
    field[length] = '\0';
}

int unknown_option(const char* argument) { return refuse_command_line(std::string("unknown option ") + argument); }

int needs_file_name(const char* keyword) {
    return refuse_command_line(std::string(keyword) + " needs ':' and a file name");
}

// Why a DMI option was not taken, from the DMI code's refusal.
int refuse_dmi_option(const char* argument, uint16_t refusal, const char* form) {
    if (refusal == DMI_REFUSED_VALUE)
        return refuse_command_line(std::string(argument) + ": not a value this item takes");
    if (refusal == DMI_REFUSED_COUNT) return refuse_command_line(std::string(argument) + ": too many DMI items");
    return refuse_command_line(std::string(argument) + " is not " + form);
}

}  // namespace

int handle_option(const char* argument) {
    // What people type at any command-line tool, beside the DOS-style options.
    if (std::string_view(argument) == "--help") {
        show_usage();
        return EXIT_DONE;
    }
    if (std::string_view(argument) == "--version") {
        show_version();
        return EXIT_DONE;
    }
    const char* keyword = argument + 1;
    // keyword[0] is the terminator for a bare "/" or "-", which falls to default and is refused as
    // unknown.
    switch (upper(keyword[0])) {
    case 'A':
        if (!starts_with_keyword(keyword, "AUTO")) return unknown_option(argument);
        // argument[5] is the character right after the four letters, as in "/AUTO:BIOS.ROM", and
        // the name starts at argument[6].
        if (argument[5] != ':') return needs_file_name("/AUTO");
        copy_file_name(rom_file_name, argument + 6);
        run_flags |= FLAG_ROM_FILE;
        return PARSE_GO_ON;
    case 'D':
        if (starts_with_keyword(keyword, "DUMP") && argument[5] == ':') {
            copy_file_name(dump_file_name, argument + 6);
            run_flags |= FLAG_DUMP;
            return PARSE_GO_ON;
        }
        // Only DMI_REFUSED_FORM means the text is not a /D DMI item at all, so "/DEV" and a bare
        // "/DUMP" are tried next.
        if (uint16_t refusal = dmi_option_d(argument); refusal == 0) {
            run_flags |= FLAG_DMI_UPDATE;
            return PARSE_GO_ON;
        } else if (refusal != DMI_REFUSED_FORM) {
            return refuse_dmi_option(argument, refusal, "");
        }
        if (equals_keyword(keyword, "DUMP")) return needs_file_name("/DUMP");
        if (!equals_keyword(keyword, "DEV")) return unknown_option(argument);
        show_device_list();
        return EXIT_DONE;
    case 'H':
    // Any argument whose first letter is H or ?, such as "/HELP", shows the usage.
    case '?': show_usage(); return EXIT_DONE;
    case 'T':
        if (uint16_t refusal = dmi_option_t(argument); refusal != 0)
            return refuse_dmi_option(argument, refusal,
                                     "/Txxxx:string (four hex digits, at most 79 characters in all)");
        run_flags |= FLAG_DMI_UPDATE;
        return PARSE_GO_ON;
    case 'U':
        if (!starts_with_keyword(keyword, "UUID")) return unknown_option(argument);
        if (argument[5] != ':') return refuse_command_line("/UUID needs ':' and a seed");
        run_flags |= FLAG_DMI_UPDATE;
        if (uint16_t refusal = dmi_option_uuid(argument + 6); refusal != 0)
            return refuse_dmi_option(argument, refusal, "");
        return PARSE_GO_ON;
    default:
        // Letters other than A, D, H, T and U land here, including C, I, P and R for the flag
        // keywords.
        for (const FlagOption& option : FLAG_OPTIONS) {
            if (equals_keyword(keyword, option.keyword)) {
                run_flags |= option.flag;
                return PARSE_GO_ON;
            }
        }
        return unknown_option(argument);
    }
}
