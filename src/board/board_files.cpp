/*
 * Keeps one board directory per process: it locks the directory with flock, parses board.ini,
 * checks its knobs and maps flash.bin, cmos.bin and shadow.bin shared, so writes to the spans
 * reach the files. All of this state lives in the_board, which open_board fills and the accessors
 * read. create_board validates the settings, writes the files through write_file_atomic with
 * board.ini last, then opens the board and boots it. Run records collect in memory and reach
 * last-run.txt, and the latest boot account reaches boot.txt, only when save_run_record runs.
 */
#include "board/board_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "board/board_boot.h"
#include "board/board_knobs.h"
#include "board/flash_chip.h"
#include "board/session.h"
#include "romkit/romkit.h"

namespace board {

namespace {

namespace fs = std::filesystem;

// A run that records every cycle of a large chip stays bounded in memory.
constexpr size_t MAX_RECORD_LINES = 1'000'000;
// A run record with this prefix holds a boot account; save_run_record copies the latest one to
// boot.txt.
constexpr std::string_view BOOT_RECORD_PREFIX = "boot: ";

// A null data pointer with size 0 means nothing is mapped, which is how unmap leaves it.
struct Mapping {
    uint8_t* data = nullptr;
    size_t size = 0;
    std::span<uint8_t> bytes() const { return {data, size}; }
};

// dir stays empty until open_board succeeds, and lock_fd is -1 while no lock is held. locked_dir
// is the canonical path that lock_board compares a second request against.
struct OpenBoard {
    fs::path dir;
    fs::path locked_dir;
    int lock_fd = -1;
    Settings settings;
    Mapping flash;
    Mapping cmos;
    Mapping shadow;
    std::string run_header;
    std::vector<std::string> records;
    size_t dropped_records = 0;
};

// The one board of this process; every accessor below reads it, so they return empty spans and
// paths until open_board succeeds.
OpenBoard the_board;

// Strips spaces, tabs and carriage returns from both ends, so CRLF lines parse too; a line of only
// these becomes empty.
std::string trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

// Reads errno, so it must run before any other call can change it; it gives texts such as "cannot
// open <path>: <strerror text>".
std::string system_error(const fs::path& file, const char* what) {
    return what + (" " + file.string()) + ": " + std::strerror(errno);
}

// Lets the firmware boot a fresh board: a checksum that cannot match
// stands for a CMOS whose battery was just put in.
std::vector<uint8_t> fresh_cmos() {
    // Every byte but the two set below is zero, over CMOS_SIZE bytes.
    std::vector<uint8_t> cmos(CMOS_SIZE, 0);
    cmos[0x2E] = 0xFF;
    cmos[0x2F] = 0xFF;
    return cmos;
}

// 128 KB to 1 MB in whole 128 KB steps: 0x60000 (384 KB) passes, and 0x30000 fails.
bool valid_chip_size(size_t size) { return size >= 0x20000 && size <= 0x100000 && size % 0x20000 == 0; }

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

std::string not_regular(const std::string& shown, mode_t mode) {
    return shown + " is " + kind_of(mode) + ", not a regular file";
}

// `shown` names `file` in the text.
std::string kind_problem(const fs::path& file, const std::string& shown) {
    // stat follows links, so a link to a regular file passes. A missing target with a link present
    // is a dangling link. A plain missing file returns empty, leaving callers to decide whether
    // absence is a problem.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) return {};
        return not_regular(shown, st.st_mode);
    }
    if (errno == ENOENT && ::lstat(file.c_str(), &st) == 0) return shown + " is a link that leads nowhere";
    if (errno == ENOENT) return {};
    return system_error(file, "cannot examine");
}

// An `expected` of 0 accepts any valid chip size, which is how a board with chip = none maps its
// flash. On success `mapping` is filled; on any failure it is left as it was.
std::string map_file(const fs::path& file, size_t expected, Mapping& mapping) {
    // Non-blocking, so a FIFO or device in a file's place is refused below
    // instead of waited for.
    int fd = ::open(file.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return system_error(file, "cannot open");
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        std::string error = system_error(file, "cannot examine");
        ::close(fd);
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return not_regular(file.string(), st.st_mode);
    }
    size_t size = size_t(st.st_size);
    bool fits = expected != 0 ? size == expected : valid_chip_size(size);
    if (!fits) {
        ::close(fd);
        return "board file " + file.string() + " is " + std::to_string(size) + " bytes, not " +
            (expected != 0 ? std::to_string(expected) : "a chip's size");
    }
    // MAP_SHARED carries writes to the file; the mapping outlives the descriptor, so it is closed
    // at once.
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) return system_error(file, "cannot map");
    mapping = {static_cast<uint8_t*>(data), size};
    return {};
}

// Resets the record even when nothing was mapped, so it can be called on mappings that a failed
// map_file never filled.
void unmap(Mapping& mapping) {
    if (mapping.data) munmap(mapping.data, mapping.size);
    mapping = {};
}

// Board files and what create may find left over from an interrupted create.
bool board_file_name(const std::string& name) {
    // The .tmp names are what write_file_atomic leaves if a create stops between writing and
    // renaming.
    for (const char* known : {"board.ini", "board.lock", "flash.bin", "cmos.bin", "shadow.bin", "boot.txt"}) {
        if (name == known || name == std::string(known) + ".tmp") return true;
    }
    return false;
}

}  // namespace

// PYRELOAD_BOARD wins, then XDG_STATE_HOME/pyreload/board, then HOME/.local/state/pyreload/board;
// a variable set to empty counts as unset.
fs::path board_location() {
    auto variable = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value ? value : "";
    };
    if (std::string dir = variable("PYRELOAD_BOARD"); !dir.empty()) return dir;
    fs::path state = variable("XDG_STATE_HOME");
    if (state.empty()) {
        std::string home = variable("HOME");
        if (home.empty()) throw std::runtime_error("no board: set PYRELOAD_BOARD or HOME");
        state = fs::path(home) / ".local" / "state";
    }
    return state / "pyreload" / "board";
}

// chip = none gives size 0, meaning any valid chip size; on an error text `size` is left
// unchanged.
std::string expected_flash_size(const Settings& settings, size_t& size) {
    auto chip = settings.find("chip");
    if (chip == settings.end() || chip->second.empty()) return "board.ini names no chip";
    if (chip->second == "none") {
        size = 0;
        return {};
    }
    const PartInfo* part = find_part(chip->second);
    if (!part) return "board.ini names an unknown chip: " + chip->second;
    size = part->size;
    return {};
}

bool is_board(const fs::path& dir) {
    std::error_code ec;
    // symlink_status, so a board.ini that is a dangling link still marks the directory as a board
    // and later gets its own complaint.
    return fs::exists(fs::symlink_status(dir / "board.ini", ec));
}

std::string not_regular_problem(const fs::path& file) { return kind_problem(file, file.string()); }

// Blank lines, lines starting with # or ; and lines without = are skipped. The key/value split is
// at the first =, so "chip = a=b" gives chip "a=b". A repeated key keeps its last value.
Settings parse_settings(std::string_view text) {
    Settings settings;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::string trimmed = trim(line);
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') continue;
        size_t equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        std::string key = trim(std::string_view(trimmed).substr(0, equals));
        if (key.empty()) continue;
        settings[key] = trim(std::string_view(trimmed).substr(equals + 1));
    }
    return settings;
}

std::string format_settings(const Settings& settings) {
    std::string text;
    // One "key = value" line per entry, in the map's order, which parse_settings reads back.
    for (const auto& [key, value] : settings) text += key + " = " + value + "\n";
    return text;
}

std::vector<uint8_t> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(system_error(file, "cannot read"));
    std::vector<uint8_t> bytes;
    // The stream buffer throws on a read error (a directory, say) instead of
    // setting badbit.
    try {
        // Reads to end of file into the vector; a stream that opens but cannot be read ends as the
        // runtime_error below.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
    }
    if (in.bad()) throw std::runtime_error(system_error(file, "cannot read"));
    return bytes;
}

std::string read_regular_file(const fs::path& file) {
    // O_NONBLOCK keeps a FIFO from stalling the open; the fstat check then rejects anything that
    // is not a regular file.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(system_error(file, "cannot read"));
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        std::string error = system_error(file, "cannot examine");
        ::close(fd);
        throw std::runtime_error(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error(not_regular(file.string(), st.st_mode));
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried; only a real error or end of file ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string error = system_error(file, "cannot read");
            ::close(fd);
            throw std::runtime_error(error);
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}

Settings read_settings(const fs::path& dir) {
    fs::path file = dir / "board.ini";
    // The kind check gives a clearer text for a directory, FIFO or dangling link; a file that is
    // simply missing passes it and fails in read_regular_file with "cannot read".
    if (std::string problem = not_regular_problem(file); !problem.empty()) throw std::runtime_error(problem);
    return parse_settings(read_regular_file(file));
}

std::vector<std::string> board_file_problems(const fs::path& dir, const Settings& settings) {
    size_t flash_size = 0;
    // The error text is dropped here, so an unknown or missing chip leaves flash_size 0 and the
    // flash file is held to any chip size.
    expected_flash_size(settings, flash_size);  // an unknown part leaves any chip size
    struct Expected {
        const char* name;
        size_t size;  // 0: any chip size
    };
    const Expected files[] = {{"flash.bin", flash_size}, {"cmos.bin", CMOS_SIZE}, {"shadow.bin", SHADOW_SIZE}};
    std::vector<std::string> problems;
    // Every file is checked and all problems are collected, so one report lists each of them.
    for (const Expected& file : files) {
        const fs::path path = dir / file.name;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(path, ec))) {
            problems.push_back(std::string(file.name) + " is missing");
        } else if (std::string problem = kind_problem(path, file.name); !problem.empty()) {
            problems.push_back(problem);
        } else {
            const uintmax_t size = fs::file_size(path, ec);
            const bool fits = file.size != 0 ? size == file.size : valid_chip_size(size);
            // When the size cannot be read, no size problem is reported.
            if (!ec && !fits)
                problems.push_back(std::string(file.name) + " is " + std::to_string(size) + " bytes, not " +
                                   (file.size != 0 ? std::to_string(file.size) : "a chip's size"));
        }
    }
    return problems;
}

bool board_in_use(const fs::path& dir) {
    int fd = ::open((dir / "board.lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Only a failed shared lock with EWOULDBLOCK counts as in use; a missing lock file or any
    // other error reads as free. A shared lock that succeeds is dropped again by the close.
    const bool in_use = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return in_use;
}

// The bytes go to file.tmp and are renamed over the file, so a reader sees the old contents or the
// new ones whole.
void write_file_atomic(const fs::path& file, std::span<const uint8_t> bytes) {
    fs::path temporary = file;
    temporary += ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(system_error(temporary, "cannot create"));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes is treated as a failure, so the loop cannot spin; the temporary
        // file is removed before throwing.
        if (n <= 0) {
            std::string error = system_error(temporary, "cannot write");
            ::close(fd);
            ::unlink(temporary.c_str());
            throw std::runtime_error(error);
        }
        done += size_t(n);
    }
    if (::close(fd) != 0 || std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::string error = system_error(file, "cannot write");
        ::unlink(temporary.c_str());
        throw std::runtime_error(error);
    }
}

void write_file_atomic(const fs::path& file, std::string_view text) {
    write_file_atomic(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string lock_board(const fs::path& dir) {
    std::error_code ec;
    // weakly_canonical lets different spellings of the same directory compare equal when this
    // process asks again.
    fs::path canonical = fs::weakly_canonical(dir, ec);
    if (the_board.lock_fd >= 0) {
        if (the_board.locked_dir == canonical) return {};
        return "this process already holds the board " + the_board.locked_dir.string();
    }
    fs::path file = dir / "board.lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return system_error(file, "cannot open");
    // The exclusive lock lasts as long as lock_fd stays open, which keeps a second process, and
    // board_in_use, out.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return "the board " + dir.string() + " is in use by another process";
        // errno is restored because close may have overwritten flock's error before system_error
        // reads it.
        errno = error;
        return system_error(file, "cannot lock");
    }
    the_board.lock_fd = fd;
    the_board.locked_dir = canonical;
    return {};
}

std::string open_board(const fs::path& dir) {
    // Comparing the path as given, not canonicalised, a second call with another spelling is
    // refused.
    if (!the_board.dir.empty()) {
        if (the_board.dir == dir) return {};
        return "this process already has the board " + the_board.dir.string() + " open";
    }
    if (!is_board(dir)) return dir.string() + " is not a board (no board.ini)";
    Settings settings;
    try {
        settings = read_settings(dir);
    } catch (const std::exception& e) {
        return e.what();
    }
    // A board.ini edited by hand is held to what vboard create takes.
    BoardKnobs knobs;
    // Settings and knobs are checked before locking, so a board.ini that fails them never takes
    // the lock.
    if (std::string problem = parse_knobs(settings, knobs); !problem.empty()) return problem;
    size_t flash_size = 0;
    if (std::string error = expected_flash_size(settings, flash_size); !error.empty()) return error;
    if (std::string error = lock_board(dir); !error.empty()) return error;
    Mapping flash, cmos, shadow;
    std::string error = map_file(dir / "flash.bin", flash_size, flash);
    if (error.empty()) error = map_file(dir / "cmos.bin", CMOS_SIZE, cmos);
    if (error.empty()) error = map_file(dir / "shadow.bin", SHADOW_SIZE, shadow);
    // Each map_file leaves its mapping empty on failure, and shadow is mapped last, so only flash
    // and cmos can need undoing; the lock taken above stays held.
    if (!error.empty()) {
        unmap(flash);
        unmap(cmos);
        return error;
    }
    the_board.dir = dir;
    the_board.settings = std::move(settings);
    the_board.flash = flash;
    the_board.cmos = cmos;
    the_board.shadow = shadow;
    return {};
}

namespace {

// Why `dir` cannot become a board, or an empty text.
std::string creation_problem(const fs::path& dir) {
    // An existing board.ini that is not a regular file is reported as such rather than as an
    // existing board.
    if (is_board(dir)) {
        if (std::string problem = not_regular_problem(dir / "board.ini"); !problem.empty()) return problem;
        return dir.string() + " already holds a board";
    }
    std::error_code ec;
    // boot.txt follows board.ini, so a board that once booted is never taken
    // for an interrupted creation and its chip never written over.
    if (fs::exists(dir / "boot.txt", ec))
        return dir.string() + " holds a board without its board.ini; restore board.ini or empty the directory";
    // Only board files and their leftovers may be present; an unreadable directory sets ec and
    // yields no entries.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!board_file_name(entry.path().filename().string()))
            return dir.string() + " is not empty; a board needs a directory of its own";
    }
    return {};
}

}  // namespace

void create_board(const fs::path& dir, const Settings& settings, const std::vector<uint8_t>& image) {
    BoardKnobs knobs;
    if (std::string problem = parse_knobs(settings, knobs); !problem.empty()) throw std::runtime_error(problem);
    size_t flash_size = 0;
    if (std::string error = expected_flash_size(settings, flash_size); !error.empty()) throw std::runtime_error(error);
    // A named chip fixes the image size; with chip = none, any valid chip size is taken.
    if (flash_size != 0 && image.size() != flash_size)
        throw std::runtime_error("the image is " + std::to_string(image.size()) + " bytes; the chip holds " +
                                 std::to_string(flash_size));
    if (flash_size == 0 && !valid_chip_size(image.size()))
        throw std::runtime_error("the image is " + std::to_string(image.size()) +
                                 " bytes; a chip holds 128 KB to 1 MB in steps of 128 KB");
    std::error_code ec;
    // create_directories succeeds when the directory already exists, leaving creation_problem to
    // judge its contents.
    fs::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
    // Looked at before the lock, so a refused directory is left as it was,
    // and again under it, in case another process made a board meanwhile.
    if (std::string problem = creation_problem(dir); !problem.empty()) throw std::runtime_error(problem);
    if (std::string error = lock_board(dir); !error.empty()) throw std::runtime_error(error);
    if (std::string problem = creation_problem(dir); !problem.empty()) throw std::runtime_error(problem);
    // A fresh CMOS and a shadow of 0xFF bytes go with the image, so the first boot starts from a
    // blank shadow.
    write_file_atomic(dir / "flash.bin", image);
    write_file_atomic(dir / "cmos.bin", fresh_cmos());
    write_file_atomic(dir / "shadow.bin", std::vector<uint8_t>(SHADOW_SIZE, 0xFF));
    // board.ini last: a directory without it is not yet a board.
    write_file_atomic(dir / "board.ini", format_settings(settings));
    // Opening maps the files just written; the boot then writes boot.txt, which creation_problem
    // later takes as a sign that the board has booted.
    if (std::string error = open_board(dir); !error.empty()) throw std::runtime_error(error);
    boot_and_keep_account();
}

std::string create_default_board(const fs::path& dir) {
    const PartInfo* part = find_part(DEFAULT_PART);
    if (!part) throw std::runtime_error("the default part is missing from the part table");
    // The sample image is made at the part's size, so it passes create_board's size check.
    create_board(dir, {{"chip", part->name}, {"video", "colour"}, {"pace", "0"}}, romkit::sample_image(part->size));
    return "board: created the default board in " + dir.string() + " (" + part->name + ", " +
        std::to_string(part->size / 1024) + " KB, sample BIOS)";
}

// Needs an open board, since boot.txt is written under the_board.dir.
std::string boot_and_keep_account() {
    std::string account = boot_board();
    write_file_atomic(the_board.dir / "boot.txt", account + "\n");
    return account;
}

std::string read_boot_account(const fs::path& dir) {
    std::string text;
    try {
        text = read_regular_file(dir / "boot.txt");
    } catch (const std::exception&) {
        return {};  // not booted yet, or not a file the board wrote
    }
    // Only the first line is kept; an empty text means there is no readable account.
    return text.substr(0, text.find('\n'));
}

const fs::path& board_directory() { return the_board.dir; }

// The fallback is used only when the key is absent; a key present with an empty value returns
// empty.
std::string setting(std::string_view key, std::string_view fallback) {
    auto it = the_board.settings.find(std::string(key));
    return it == the_board.settings.end() ? std::string(fallback) : it->second;
}

std::span<uint8_t> flash_bytes() { return the_board.flash.bytes(); }
std::span<uint8_t> cmos_bytes() { return the_board.cmos.bytes(); }
std::span<uint8_t> shadow_bytes() { return the_board.shadow.bytes(); }

void record(std::string_view line) {
    // Lines past the cap are counted rather than kept, and the count is written at the end of the
    // record.
    if (the_board.records.size() >= MAX_RECORD_LINES) {
        ++the_board.dropped_records;
        return;
    }
    the_board.records.emplace_back(line);
}

void begin_run_record(std::string_view header) {
    the_board.run_header = header;
    // The header is written at once with RUN_NOT_ENDED, so a run that never reaches
    // save_run_record leaves that marker in last-run.txt.
    write_file_atomic(the_board.dir / "last-run.txt", std::string(header) + std::string(RUN_NOT_ENDED) + "\n");
}

void save_run_record(std::string_view ending) {
    // Without an open board there is no place to write, so nothing is saved.
    if (the_board.dir.empty()) return;
    std::string text = the_board.run_header;
    for (const std::string& line : the_board.records) text += line + "\n";
    if (the_board.dropped_records) text += std::to_string(the_board.dropped_records) + " more lines not kept\n";
    text += std::string(ending) + "\n";
    write_file_atomic(the_board.dir / "last-run.txt", text);
    // A reboot during the run (the keyboard controller's reset) records
    // its account; boot.txt follows the latest boot.
    for (auto line = the_board.records.rbegin(); line != the_board.records.rend(); ++line) {
        if (line->starts_with(BOOT_RECORD_PREFIX)) {
            write_file_atomic(the_board.dir / "boot.txt", line->substr(BOOT_RECORD_PREFIX.size()) + "\n");
            break;
        }
    }
}

void fault(std::string_view reason) {
    // Recorded before the session ends, so the reason appears in last-run.txt as well as below the
    // screen.
    record("fault: " + std::string(reason));
    // Told below the final screen, where the painting cannot cover it.
    end_session(120, "board fault: " + std::string(reason));
}

}  // namespace board
