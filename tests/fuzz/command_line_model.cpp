/*
 * Works out the command-line outcome independently, for comparison with parse_options. model_parse
 * walks the arguments, expands an "@" argument into the response file's pieces, and hands each
 * candidate to one Parser. The Parser's ParsedRun builds up flags, file names and DMI items. The
 * first outcome other than MODEL_GO_ON stops the walk and is recorded. Options are told apart by
 * their first letter, case-insensitively; /D and /T texts become items through add_text, and
 * add_item collects them under a limit of 20 ids.
 */
#include "command_line_model.h"

#include <array>
#include <string_view>

namespace fuzz {

namespace {

constexpr int USAGE = 76;
constexpr int DONE = 0;
// Limits shared with the program: arguments longer than 119 characters are a usage error, and
// response pieces hold at most 118 characters. /AUTO: and /DUMP: names keep their first 127
// characters, and /D and /T options are refused past 119 and 79 characters.
constexpr size_t LONGEST_ARGUMENT = 119;
constexpr size_t PIECE = 118;
constexpr size_t NAME = 127;
constexpr size_t D_OPTION_LONGEST = 119;
constexpr size_t T_OPTION_LONGEST = 79;
constexpr size_t PENDING_ITEMS = 20;
constexpr uint16_t UUID_ID = 0x0188;
constexpr char CTRL_Z = 0x1A;

constexpr uint32_t CLEAR_CMOS = 0x0001, CHECK = 0x0002, DMI_UPDATE = 0x0004, ROM_FILE = 0x0008, DUMP = 0x0010,
                   CDMI = 0x0020, CESCD = 0x0040, RESET = 0x0200, IDMI = 0x0400, CHECK_MODEL = 0x0800,
                   RESET_MESSAGE = 0x1000;

struct Word {
    std::string_view word;
    uint32_t flag;
};
// Matched with is_word, so each word must be the whole option: "/C" sets only CLEAR_CMOS, and
// "/CHECKX" matches nothing.
constexpr std::array<Word, 8> FLAG_WORDS = {{{"CHECK", CHECK},
                                             {"CESCD", CESCD},
                                             {"CDMI", CDMI},
                                             {"C", CLEAR_CMOS},
                                             {"IDMI", IDMI},
                                             {"PN", CHECK_MODEL},
                                             {"RESET", RESET},
                                             {"RESETMESSAGE", RESET_MESSAGE}}};

struct Code {
    std::string_view code;
    uint16_t id;
};
// Compared with the three characters after the slash, the option letter included. The first
// matching code gives the id.
constexpr std::array<Code, 13> D_CODES = {{{"DMS", 0x0101},
                                           {"DPS", 0x0102},
                                           {"DVS", 0x0103},
                                           {"DSS", 0x0104},
                                           {"DUS", 0x0188},
                                           {"DMM", 0x0201},
                                           {"DPM", 0x0202},
                                           {"DVM", 0x0203},
                                           {"DSM", 0x0204},
                                           {"DMC", 0x0301},
                                           {"DVC", 0x0302},
                                           {"DSC", 0x0303},
                                           {"DPC", 0x0304}}};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// word must already be upper case, since only text is folded, so "check" matches "CHECK".
bool starts_with_word(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (upper(text[i]) != word[i]) return false;
    return true;
}

bool is_word(std::string_view text, std::string_view word) {
    return text.size() == word.size() && starts_with_word(text, word);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A piece of text up to its first NUL, as a C string reads it.
std::string_view as_c_string(std::string_view text) { return text.substr(0, text.find('\0')); }

class Parser {
public:
    ParsedRun run;

    // MODEL_GO_ON or the exit code. Anything but an option is a usage
    // error here, "@" included: only a response file's line gets here with
    // one, and a response file cannot name another.
    int argument(std::string_view a) {
        if (!a.empty() && (a[0] == '/' || a[0] == '-')) return option(a);
        return USAGE;
    }

private:
    int option(std::string_view a) {
        // Matched before the slash is dropped, so only the double-dash spellings end here. "-help"
        // reaches the 'H' case, which ends the same way.
        if (a == "--help" || a == "--version") return DONE;
        const std::string_view word = a.substr(1);
        switch (word.empty() ? '\0' : upper(word[0])) {
        case 'A':
            // "/AUTO" takes five characters, so the colon must be at index 5. The name is
            // everything after it and may be empty.
            if (!starts_with_word(word, "AUTO") || a.size() < 6 || a[5] != ':') return USAGE;
            run.rom_file = std::string(a.substr(6, NAME));
            run.flags |= ROM_FILE;
            return MODEL_GO_ON;
        case 'D':
            if (starts_with_word(word, "DUMP") && a.size() >= 6 && a[5] == ':') {
                run.dump_file = std::string(a.substr(6, NAME));
                run.flags |= DUMP;
                return MODEL_GO_ON;
            }
            if (d_option(a) == 0) {
                run.flags |= DMI_UPDATE;
                return MODEL_GO_ON;
            }
            // A /D option that is neither DUMP nor an item the code accepts is allowed only as
            // exactly "/DEV", which ends with DONE.
            return is_word(word, "DEV") ? DONE : USAGE;
        case 'H':
        case '?': return DONE;
        case 'T':
            if (t_option(a) != 0) return USAGE;
            run.flags |= DMI_UPDATE;
            return MODEL_GO_ON;
        case 'U':
            // Any text after "UUID:" is accepted and the UUID item gets no value. A full item list
            // still makes this a usage error.
            if (!starts_with_word(word, "UUID:")) return USAGE;
            run.flags |= DMI_UPDATE;
            return add_item(UUID_ID, std::nullopt) == 0 ? MODEL_GO_ON : USAGE;
        default:
            for (const Word& w : FLAG_WORDS) {
                if (is_word(word, w.word)) {
                    run.flags |= w.flag;
                    return MODEL_GO_ON;
                }
            }
            return USAGE;
        }
    }

    // 0 recorded, 1 a binary value that is not hex of the right length, 2 too many items, 4 no such option.
    int d_option(std::string_view a) {
        // The code is the three characters after the slash, so the colon sits at index 4: "/DMS:x"
        // gives id 0x0101 with text "x".
        if (a.size() > D_OPTION_LONGEST || a.size() < 5 || a[4] != ':') return 4;
        uint16_t id = 0;
        for (const Code& c : D_CODES)
            if (id == 0 && starts_with_word(a.substr(1, 3), c.code)) id = c.id;
        // "/DO" with a digit from 1 to 9 names ids 0x0B01 to 0x0B09: "/DO3:x" gives 0x0B03, while
        // "/DO0:" is no option.
        if (id == 0 && starts_with_word(a.substr(1, 2), "DO") && a[3] >= '1' && a[3] <= '9')
            id = static_cast<uint16_t>(0x0B00 + (a[3] - '0'));
        if (id == 0) return 4;
        return add_text(id, a.substr(5));
    }

    int t_option(std::string_view a) {
        // Four hex digits at indexes 2 to 5 give the id, and the colon must be at index 6:
        // "/T0B01:abc" gives id 0x0B01 with text "abc". Id 0000 is refused.
        if (a.size() > T_OPTION_LONGEST || a.size() < 7 || a[6] != ':') return 4;
        uint16_t id = 0;
        for (size_t i = 2; i <= 5; ++i) {
            const int v = hex_value(a[i]);
            if (v < 0) return 4;
            id = static_cast<uint16_t>(id << 4 | v);
        }
        if (id == 0) return 4;
        return add_text(id, a.substr(7));
    }

    // Strings keep their NUL; binary items are hex, of a fixed length for the ids that have one.
    int add_text(uint16_t id, std::string_view text) {
        // Ids with bit 0x80 clear hold text plus a terminating NUL: "/DMS:ab" stores 'a', 'b', 0.
        if ((id & 0x80) == 0) {
            std::vector<uint8_t> value(text.begin(), text.end());
            value.push_back(0);
            return add_item(id, value);
        }
        size_t digits = text.size();
        // The UUID id needs exactly 32 digits (16 bytes), and 0xB084 needs exactly 24 (12 bytes).
        // Other binary ids take any length.
        if (id == UUID_ID) digits = 32;
        if (id == 0xB084) digits = 24;
        if (text.size() != digits) return 1;
        for (char c : text)
            if (hex_value(c) < 0) return 1;
        std::vector<uint8_t> value;
        // Digits are paired from the left. An odd last digit adds no byte, so "ABC" gives the
        // single byte 0xAB.
        for (size_t i = 0; i + 1 < digits; i += 2)
            value.push_back(static_cast<uint8_t>(hex_value(text[i]) << 4 | hex_value(text[i + 1])));
        return add_item(id, value);
    }

    int add_item(uint16_t id, std::optional<std::vector<uint8_t>> value) {
        // At most 20 distinct ids are kept. A repeated id replaces its value even when the list is
        // full, so the last value given wins.
        if (!run.dmi_items.contains(id) && run.dmi_items.size() == PENDING_ITEMS) return 2;
        run.dmi_items[id] = std::move(value);
        return 0;
    }
};

// The response file's pieces as the program reads them: at most 118
// characters, through a newline; CR LF is one newline, Ctrl-Z ends the file.
std::vector<std::string> response_pieces(const std::string& file) {
    std::vector<std::string> pieces;
    size_t at = 0;
    bool end = false;
    while (!end) {
        std::string piece;
        // A piece ends at a newline, at 118 characters, at Ctrl-Z or at the end of the bytes. A
        // longer line carries on into the next piece. Example: "ab\r\ncd" gives "ab\n" and "cd".
        while (piece.size() < PIECE) {
            if (at == file.size()) {
                end = true;
                break;
            }
            char c = file[at++];
            if (c == CTRL_Z) {
                end = true;
                break;
            }
            if (c == '\r' && at < file.size() && file[at] == '\n') {
                ++at;
                c = '\n';
            }
            piece += c;
            if (c == '\n') break;
        }
        // Pushed even when empty, so an empty file, or one ending in a newline or Ctrl-Z, adds an
        // empty piece that piece_is_argument drops.
        pieces.push_back(piece);
    }
    return pieces;
}

bool piece_is_argument(std::string_view piece) {
    // Only a '#' in the very first column marks a comment. Any other piece counts only if it holds
    // an ASCII letter or digit.
    if (!piece.empty() && piece[0] == '#') return false;
    for (char c : piece)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return false;
}

// Leading blanks and tabs are dropped, and the piece is cut at its newline. Trailing blanks or a
// lone CR stay in the argument.
std::string_view piece_argument(std::string_view piece) {
    const size_t first = piece.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    piece = piece.substr(first);
    return piece.substr(0, piece.find('\n'));
}

}  // namespace

ParsedRun model_parse(const std::vector<std::string>& arguments, const std::string& response) {
    Parser parser;
    // An empty argument list is a usage error.
    if (arguments.empty()) {
        parser.run.outcome = USAGE;
        return parser.run;
    }
    for (const std::string& argument : arguments) {
        int outcome = MODEL_GO_ON;
        if (argument.size() > LONGEST_ARGUMENT) {
            outcome = USAGE;
        } else if (!argument.empty() && argument[0] == '@') {
            // Each "@" argument rereads the same response bytes. A NUL inside a piece cuts it
            // short, as the program's C string would.
            for (const std::string& raw : response_pieces(response)) {
                const std::string_view piece = as_c_string(raw);
                if (!piece_is_argument(piece)) continue;
                outcome = parser.argument(piece_argument(piece));
                if (outcome != MODEL_GO_ON) break;
            }
        } else {
            outcome = parser.argument(argument);
        }
        // Flags and items set before a stopping outcome stay in the returned run.
        if (outcome != MODEL_GO_ON) {
            parser.run.outcome = outcome;
            return parser.run;
        }
    }
    return parser.run;
}

}  // namespace fuzz
