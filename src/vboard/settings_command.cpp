/*
 * Implements set and unset for the settings stored in board.ini. Each command takes an optional
 * board directory followed by assignments or keys, and checks every word and refuses the chip key
 * before taking the board lock. Under the lock it rereads the stored settings, applies the
 * changes, and passes the whole result to keep_settings. keep_settings validates with parse_knobs
 * and only then writes the file atomically. The report is printed only after that write succeeds.
 */
#include <cstdio>

#include "board/board_files.h"
#include "board/board_knobs.h"
#include "vboard/commands.h"

namespace vboard {

namespace {

// The part decides the size of flash.bin; changing it would leave a board
// pyreload refuses.
void refuse_chip(const std::string& key) {
    if (key == "chip") throw CommandError("the chip stays the one the board was created with");
}

// Checks the settings as pyreload will check them, then writes board.ini.
void keep_settings(const std::filesystem::path& dir, const board::Settings& settings) {
    board::BoardKnobs knobs;
    // A rejected set of settings throws before board.ini is touched, so the file keeps its old
    // contents.
    if (std::string problem = board::parse_knobs(settings, knobs); !problem.empty()) throw std::runtime_error(problem);
    board::write_file_atomic(dir / "board.ini", board::format_settings(settings));
}

void lock(const std::filesystem::path& dir) {
    if (std::string error = board::lock_board(dir); !error.empty()) throw std::runtime_error(error);
}

// A setting's name holds no '/', and a board directory holds a board.
bool names_board(const std::string& word) { return word.find('/') != std::string::npos || board::is_board(word); }

}  // namespace

void assign_setting(board::Settings& settings, const std::string& assignment) {
    const size_t equals = assignment.find('=');
    // Rejects a word with no '=', an empty key ("=x") or an empty value ("x="). The split is at
    // the first '=', so "a=b=c" gives key a the value "b=c".
    if (equals == std::string::npos || equals == 0 || equals + 1 == assignment.size())
        throw CommandError("a setting is key=value, not " + assignment);
    const std::string key = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    // "video=color" is stored as colour. A key given twice keeps its last value.
    settings[key] = key == "video" && value == "color" ? "colour" : value;
}

void set_command(const Words& words) {
    refuse_options(words);
    // The first word names a directory only if it holds no '='. "mydir a=1" uses mydir, while "a=1
    // b=2" passes nullopt to existing_board.
    const bool with_dir = !words.empty() && words[0].find('=') == std::string::npos;
    const Words assignments(words.begin() + (with_dir ? 1 : 0), words.end());
    if (assignments.empty()) throw CommandError("expected [DIR] key=value...");
    const std::filesystem::path dir = existing_board(with_dir ? optional_word(words, 0) : std::nullopt);
    board::Settings changes;
    // Every assignment is parsed and checked for chip before the lock, so one bad word leaves the
    // board unchanged.
    for (const std::string& assignment : assignments) assign_setting(changes, assignment);
    for (const auto& [key, value] : changes) refuse_chip(key);
    lock(dir);
    board::Settings settings = board::read_settings(dir);
    // Only the given keys are overwritten, and every other stored setting survives.
    for (const auto& [key, value] : changes) settings[key] = value;
    keep_settings(dir, settings);
    for (const auto& [key, value] : changes) std::printf("%s = %s\n", key.c_str(), value.c_str());
}

void unset_command(const Words& words) {
    refuse_options(words);
    // Keys carry no '=', so unset cannot tell a directory apart that way. It uses names_board on
    // the first word instead.
    const bool with_dir = !words.empty() && names_board(words[0]);
    const Words keys(words.begin() + (with_dir ? 1 : 0), words.end());
    if (keys.empty()) throw CommandError("expected [DIR] key...");
    const std::filesystem::path dir = existing_board(with_dir ? optional_word(words, 0) : std::nullopt);
    for (const std::string& key : keys) {
        refuse_chip(key);
        // Every key is checked before the lock, so one bad key leaves the board unchanged.
        if (std::string problem = board::setting_key_problem(key); !problem.empty()) throw std::runtime_error(problem);
    }
    lock(dir);
    board::Settings settings = board::read_settings(dir);
    std::string report;
    for (const std::string& key : keys) {
        const auto found = settings.find(key);
        if (found == settings.end()) {
            // A key that was not set is only reported. The file is still rewritten with the
            // remaining keys removed.
            report += key + " was not set\n";
            continue;
        }
        report += key + " unset (was " + found->second + ")\n";
        settings.erase(found);
    }
    keep_settings(dir, settings);
    std::fputs(report.c_str(), stdout);
}

}  // namespace vboard
