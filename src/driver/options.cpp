#include "driver/command_line.h"

#include <array>
#include <span>
#include <string_view>

#include "dmi/dmi.h"
#include "driver/run_state.h"
#include "driver/usage_text.h"

namespace {

struct FlagOption {
    std::string_view keyword;  // compared with the argument from its letter on
    uint32_t flag;
};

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

constexpr int EXIT_HELP = 0;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `text` begins with `keyword`, letters in either case.
bool starts_with_keyword(const char* text, std::string_view keyword) {
    for (size_t i = 0; i < keyword.size(); ++i) {
        if (text[i] == '\0' || upper(text[i]) != keyword[i]) return false;
    }
    return true;
}

bool equals_keyword(const char* text, std::string_view keyword) {
    return starts_with_keyword(text, keyword) && text[keyword.size()] == '\0';
}

void copy_file_name(std::span<char, FILE_NAME_FIELD> field, const char* name) {
    size_t length = 0;
    while (length < field.size() - 1 && name[length] != '\0') {
        field[length] = name[length];
        ++length;
    }
    field[length] = '\0';
}

int usage_error() {
    show_usage();
    return EXIT_COMMAND_LINE;
}

}  // namespace

int handle_option(const char* argument) {
    const char* keyword = argument + 1;
    switch (upper(keyword[0])) {
    case 'A':
        if (!starts_with_keyword(keyword, "AUTO") || argument[5] != ':') return usage_error();
        copy_file_name(rom_file_name, argument + 6);
        run_flags |= FLAG_ROM_FILE;
        return PARSE_GO_ON;
    case 'D':
        if (starts_with_keyword(keyword, "DUMP") && argument[5] == ':') {
            copy_file_name(dump_file_name, argument + 6);
            run_flags |= FLAG_DUMP;
            return PARSE_GO_ON;
        }
        if (dmi_option_d(argument) == 0) {
            run_flags |= FLAG_DMI_UPDATE;
            return PARSE_GO_ON;
        }
        if (!equals_keyword(keyword, "DEV")) return usage_error();
        show_device_list();
        return EXIT_HELP;
    case 'H':
    case '?':
        show_usage();
        return EXIT_HELP;
    case 'T':
        if (dmi_option_t(argument) != 0) return usage_error();
        run_flags |= FLAG_DMI_UPDATE;
        return PARSE_GO_ON;
    case 'U':
        if (!starts_with_keyword(keyword, "UUID:")) return usage_error();
        run_flags |= FLAG_DMI_UPDATE;
        return dmi_option_uuid(argument + 6) == 0 ? PARSE_GO_ON : usage_error();
    default:
        for (const FlagOption& option : FLAG_OPTIONS) {
            if (equals_keyword(keyword, option.keyword)) {
                run_flags |= option.flag;
                return PARSE_GO_ON;
            }
        }
        return usage_error();
    }
}
