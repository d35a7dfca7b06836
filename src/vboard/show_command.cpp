/*
 * Prints a report of one board's state as labelled fields through print_field. The fields cover
 * the chip, file damage, model and BIOS version, boot account, DMI values, CMOS checksum, last run
 * and the remaining settings. The problems from board_file_problems, plus any parse_knobs
 * complaint, are gathered first. Each reader consults them, so a file listed as damaged is
 * reported as such instead of being read. shadow.bin is read once and shared by the model, BIOS
 * and DMI fields.
 */
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "board/board_files.h"
#include "board/board_knobs.h"
#include "board/flash_chip.h"
#include "board/smbios_boot.h"
#include "board/smbios_values.h"
#include "dmi/dmi.h"
#include "dmi/dmi_fields.h"
#include "romkit/command_io.h"
#include "vboard/commands.h"

namespace vboard {

namespace {

namespace fs = std::filesystem;
using romkit::printable;

constexpr size_t MODEL_OFFSET = 0x1ECE0;  // F000h:ECE0h in the shadow
// At most 32 model bytes are shown, and a zero byte ends the model earlier.
constexpr size_t MODEL_SHOWN = 32;
// The sum covers the 30 bytes from 10h to 2Dh inclusive. It is compared with the word stored high
// byte first at 2Eh and low byte at 2Fh.
constexpr size_t CMOS_SUM_FIRST = 0x10;
constexpr size_t CMOS_SUM_LAST = 0x2D;
constexpr size_t CMOS_SUM_HIGH = 0x2E;
constexpr size_t CMOS_SUM_LOW = 0x2F;

std::string chip_line(const std::string& chip) {
    if (chip == "none") return "none (no part answers; the bus floats FFh)";
    const board::PartInfo* part = board::find_part(chip);
    if (!part) return printable(chip) + " (not a part this board knows)";
    char line[128];
    // The size is shown in whole KB, rounded down.
    std::snprintf(line, sizeof line, "%s (%02Xh %02Xh, type %02Xh, %u KB)", part->name, part->manufacturer,
                  part->device, part->type, unsigned(part->size / 1024));
    return line;
}

// `problems` from board_file_problems: a damaged file is not read.
bool damaged(const std::vector<std::string>& problems, std::string_view file) {
    // A problem belongs to a file when its text begins with the file name followed by a space.
    for (const std::string& problem : problems)
        if (problem.starts_with(std::string(file) + " ")) return true;
    return false;
}

// The shadow's bytes when shadow.bin is whole.
std::optional<std::vector<uint8_t>> read_shadow(const fs::path& dir, const std::vector<std::string>& problems) {
    if (damaged(problems, "shadow.bin")) return std::nullopt;
    return board::read_file(dir / "shadow.bin");
}

// A shadow holding FFh at the model offset is reported as blank.
bool blank(const std::vector<uint8_t>& shadow) { return shadow[MODEL_OFFSET] == 0xFF; }

std::string model_line(const std::vector<uint8_t>& shadow) {
    std::string model;
    for (size_t i = MODEL_OFFSET; i < MODEL_OFFSET + MODEL_SHOWN && shadow[i] != 0; ++i) model += char(shadow[i]);
    return "\"" + printable(model) + "\"";
}

std::string bios_line(const std::vector<uint8_t>& shadow) {
    const board::RunningBios bios = board::running_bios(shadow, 0);
    return "version " + bios.version + ", date " + bios.date;
}

// A field of the running BIOS, or why the shadow tells none.
std::string running_field(const std::optional<std::vector<uint8_t>>& shadow,
                          std::string (*field)(const std::vector<uint8_t>&)) {
    // Damage is checked before blankness, because a damaged shadow is never read.
    if (!shadow) return "(shadow.bin is damaged)";
    if (blank(*shadow)) return "none (the shadow is blank)";
    return field(*shadow);
}

std::string cmos_line(const fs::path& dir, const std::vector<std::string>& problems) {
    if (damaged(problems, "cmos.bin")) return "cmos.bin is damaged";
    std::vector<uint8_t> cmos = board::read_file(dir / "cmos.bin");
    uint16_t sum = 0;
    for (size_t i = CMOS_SUM_FIRST; i <= CMOS_SUM_LAST; ++i) sum = uint16_t(sum + cmos[i]);
    uint16_t stored = uint16_t(cmos[CMOS_SUM_HIGH] << 8 | cmos[CMOS_SUM_LOW]);
    if (sum == stored) return "checksum good";
    return "checksum wrong (the next boot loads the defaults)";
}

std::string files_line(const std::vector<std::string>& problems) {
    if (problems.empty()) return "whole";
    std::string line = "damaged: ";
    for (size_t i = 0; i < problems.size(); ++i) line += (i ? "; " : "") + printable(problems[i]);
    return line;
}

// The process a record names is still there and holds the board.
bool still_running(const fs::path& dir, std::string_view run) {
    constexpr std::string_view PID = "pid ";
    if (!run.starts_with(PID)) return false;
    // strtol reads the digits after "pid ". Text that is not a number gives 0, which fails the pid
    // > 0 test.
    const long pid = std::strtol(std::string(run.substr(PID.size())).c_str(), nullptr, 10);
    // Signal 0 only tests that the process exists, and EPERM means it exists under another user.
    // board_in_use must also hold, so a process that no longer holds the board does not count as
    // running.
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM) && board::board_in_use(dir);
}

// The run's end and the reset that ended it, if one did; a run that never
// reached its end, with its process and start.
std::string last_run_line(const fs::path& dir) {
    std::error_code ec;
    // symlink_status counts even a dangling link as present, so it reaches read_regular_file,
    // whose error is printed. The error_code overload does not throw.
    if (!fs::exists(fs::symlink_status(dir / "last-run.txt", ec))) return "none yet";
    std::string text;
    try {
        text = board::read_regular_file(dir / "last-run.txt");
    } catch (const std::exception& e) {
        return printable(e.what());
    }
    std::string line, run, ending, reset;
    // Keeps the last "run: " and "reset: " lines, and ending ends up holding the last line. A
    // trailing newline adds no empty line: for "run: pid 7\nexit 0\n", ending is "exit 0".
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        line = text.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("run: ")) run = line.substr(5);
        if (line.starts_with("reset: ")) reset = line.substr(7);
        ending = line;
    }
    if (ending == board::RUN_NOT_ENDED) {
        if (still_running(dir, run)) return "running now: " + printable(run);
        return "ended without finishing (killed or crashed)" + (run.empty() ? "" : ": " + printable(run));
    }
    // Any last line other than an exit or an "ended by" line is replaced by a generic wording.
    if (!ending.starts_with("exit ") && !ending.starts_with("ended by ")) ending = "did not end normally";
    return reset.empty() ? ending + ", no reset" : ending + ", reset: " + printable(reset);
}

// One field of the report, its text folded after a comma (or at a blank when
// no comma comes early enough) so no line passes 80 columns; continuation
// lines stand under the text.
void print_field(const char* name, const std::string& text) {
    constexpr size_t WIDTH = 80;
    constexpr size_t INDENT = 10;
    std::string line = std::string(name) + std::string(INDENT - std::strlen(name), ' ');
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.size();
        // Folds only when the rest will not fit. With the 10-column label and a 100-character
        // text, the first line searches for ", " before index 70 and keeps the comma on that line.
        // If no comma or blank is found, the whole rest is printed even past 80 columns.
        if (line.size() + (end - from) > WIDTH) {
            const size_t last = from + (WIDTH - line.size());
            const size_t comma = text.rfind(", ", last - 1);
            const size_t blank = text.rfind(' ', last);
            if (comma != std::string::npos && comma > from) end = comma + 1;
            else if (blank != std::string::npos && blank > from) end = blank;
        }
        std::printf("%s%s\n", line.c_str(), text.substr(from, end - from).c_str());
        // The blank after a fold point is skipped, so continuation lines begin with text.
        from = end < text.size() && text[end] == ' ' ? end + 1 : end;
        line = std::string(INDENT, ' ');
    }
    // An empty text still prints the name on its own line.
    if (text.empty()) std::printf("%s\n", line.c_str());
}

// The DMI values of the table the last boot built, each named, with the
// pyreload option that sets it; OEM strings as many as the table holds.
void print_dmi(const std::optional<std::vector<uint8_t>>& shadow) {
    std::string why_not = "(shadow.bin is damaged)";
    // why_not starts as the damaged-shadow message, printed when there is no shadow. If reading
    // the values fails, whatever why_not then holds is printed.
    const auto values = shadow ? board::read_smbios_values(*shadow, why_not) : std::nullopt;
    if (!values) {
        print_field("dmi", why_not);
        return;
    }
    std::vector<uint16_t> ids;
    // The fixed fields come in DMI_FIELDS order, followed by every id whose high byte matches that
    // of DMI_OEM_STRINGS, in the map's order.
    for (const DmiField& field : DMI_FIELDS) ids.push_back(field.id);
    for (const auto& [id, text] : *values)
        if (id >> 8 == DMI_OEM_STRINGS >> 8) ids.push_back(id);
    const char* label = "dmi";
    for (const uint16_t id : ids) {
        const auto value = values->find(id);
        // The UUID is shown unquoted. A fixed field missing from the table is still listed.
        std::string text = value == values->end() ? "(not in the table)"
            : id == DMI_UUID_ID                   ? value->second
                                                  : "\"" + value->second + "\"";
        print_field(label, dmi_item_label(id) + text);
        // Only the first DMI line carries the label, and the rest stand under it.
        label = "";
    }
}

}  // namespace

void show_command(const Words& words) {
    refuse_options(words);
    if (words.size() > 1) throw CommandError("expected [DIR]");
    const fs::path dir = existing_board(optional_word(words, 0));
    board::Settings settings = board::read_settings(dir);
    std::vector<std::string> problems = board::board_file_problems(dir, settings);
    // A board.ini edited by hand into what pyreload refuses.
    board::BoardKnobs parsed;
    // A parse complaint joins the problems so that it shows in the files field.
    if (std::string problem = board::parse_knobs(settings, parsed); !problem.empty()) problems.push_back(problem);
    std::string boot = board::read_boot_account(dir);
    print_field("board", dir.string());
    print_field("chip", chip_line(settings["chip"]));
    print_field("files", files_line(problems));
    // The shadow is read after the problems are complete, so the damage check applies to it.
    const auto shadow = read_shadow(dir, problems);
    print_field("model", running_field(shadow, model_line));
    print_field("bios", running_field(shadow, bios_line));
    print_field("boot", boot.empty() ? "not booted" : boot);
    print_dmi(shadow);
    print_field("cmos", cmos_line(dir, problems));
    print_field("last run", last_run_line(dir));
    std::string knobs;
    for (const auto& [key, value] : settings)
        if (key != "chip") knobs += (knobs.empty() ? "" : ", ") + printable(key) + " = " + printable(value);
    print_field("settings", knobs);
}

}  // namespace vboard
