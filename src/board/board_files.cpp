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
#include "board/flash_chip.h"
#include "board/session.h"
#include "romkit/romkit.h"

namespace board {

namespace {

namespace fs = std::filesystem;

// A run that records every cycle of a large chip stays bounded in memory.
constexpr size_t MAX_RECORD_LINES = 1'000'000;
constexpr std::string_view BOOT_RECORD_PREFIX = "boot: ";

struct Mapping {
    uint8_t* data = nullptr;
    size_t size = 0;
    std::span<uint8_t> bytes() const { return {data, size}; }
};

struct OpenBoard {
    fs::path dir;
    fs::path locked_dir;
    int lock_fd = -1;
    Settings settings;
    Mapping flash;
    Mapping cmos;
    Mapping shadow;
    std::vector<std::string> records;
    size_t dropped_records = 0;
};

OpenBoard the_board;

std::string trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

std::string system_error(const fs::path& file, const char* what) {
    return what + (" " + file.string()) + ": " + std::strerror(errno);
}

// Lets the firmware boot a fresh board: a checksum that cannot match
// stands for a CMOS whose battery was just put in.
std::vector<uint8_t> fresh_cmos() {
    std::vector<uint8_t> cmos(CMOS_SIZE, 0);
    cmos[0x2E] = 0xFF;
    cmos[0x2F] = 0xFF;
    return cmos;
}

bool valid_chip_size(size_t size) { return size >= 0x20000 && size <= 0x100000 && size % 0x20000 == 0; }

std::string map_file(const fs::path& file, size_t expected, Mapping& mapping) {
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return system_error(file, "cannot open");
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        std::string error = system_error(file, "cannot examine");
        ::close(fd);
        return error;
    }
    size_t size = size_t(st.st_size);
    bool fits = expected != 0 ? size == expected : valid_chip_size(size);
    if (!fits) {
        ::close(fd);
        return "board file " + file.string() + " is " + std::to_string(size) + " bytes, not " +
               (expected != 0 ? std::to_string(expected) : "a chip's size");
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) return system_error(file, "cannot map");
    mapping = {static_cast<uint8_t*>(data), size};
    return {};
}

void unmap(Mapping& mapping) {
    if (mapping.data) munmap(mapping.data, mapping.size);
    mapping = {};
}

// The size flash.bin must have for the board's part; 0 when any chip size
// will do (no part answers).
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

// Board files and what create may find left over from an interrupted create.
bool board_file_name(const std::string& name) {
    for (const char* known : {"board.ini", "board.lock", "flash.bin", "cmos.bin", "shadow.bin", "boot.txt"}) {
        if (name == known || name == std::string(known) + ".tmp") return true;
    }
    return false;
}

}  // namespace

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

bool is_board(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "board.ini", ec);
}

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
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
    }
    if (in.bad()) throw std::runtime_error(system_error(file, "cannot read"));
    return bytes;
}

Settings read_settings(const fs::path& dir) {
    std::vector<uint8_t> bytes = read_file(dir / "board.ini");
    return parse_settings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void write_file_atomic(const fs::path& file, std::span<const uint8_t> bytes) {
    fs::path temporary = file;
    temporary += ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(system_error(temporary, "cannot create"));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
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
    fs::path canonical = fs::weakly_canonical(dir, ec);
    if (the_board.lock_fd >= 0) {
        if (the_board.locked_dir == canonical) return {};
        return "this process already holds the board " + the_board.locked_dir.string();
    }
    fs::path file = dir / "board.lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return system_error(file, "cannot open");
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return "the board " + dir.string() + " is in use by another process";
        errno = error;
        return system_error(file, "cannot lock");
    }
    the_board.lock_fd = fd;
    the_board.locked_dir = canonical;
    return {};
}

std::string open_board(const fs::path& dir) {
    if (!the_board.dir.empty()) {
        if (the_board.dir == dir) return {};
        return "this process already has the board " + the_board.dir.string() + " open";
    }
    if (!is_board(dir)) return dir.string() + " is not a board (no board.ini)";
    if (std::string error = lock_board(dir); !error.empty()) return error;
    Settings settings;
    try {
        settings = read_settings(dir);
    } catch (const std::exception& e) {
        return e.what();
    }
    size_t flash_size = 0;
    if (std::string error = expected_flash_size(settings, flash_size); !error.empty()) return error;
    Mapping flash, cmos, shadow;
    std::string error = map_file(dir / "flash.bin", flash_size, flash);
    if (error.empty()) error = map_file(dir / "cmos.bin", CMOS_SIZE, cmos);
    if (error.empty()) error = map_file(dir / "shadow.bin", SHADOW_SIZE, shadow);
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

void create_board(const fs::path& dir, const Settings& settings, const std::vector<uint8_t>& image) {
    size_t flash_size = 0;
    if (std::string error = expected_flash_size(settings, flash_size); !error.empty())
        throw std::runtime_error(error);
    if (flash_size != 0 && image.size() != flash_size)
        throw std::runtime_error("the image is " + std::to_string(image.size()) + " bytes; the chip holds " +
                                 std::to_string(flash_size));
    if (flash_size == 0 && !valid_chip_size(image.size()))
        throw std::runtime_error("the image is " + std::to_string(image.size()) +
                                 " bytes; a chip holds 128 KB to 1 MB in steps of 128 KB");
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
    if (std::string error = lock_board(dir); !error.empty()) throw std::runtime_error(error);
    if (is_board(dir)) throw std::runtime_error(dir.string() + " already holds a board");
    // boot.txt follows board.ini, so a board that once booted is never taken
    // for an interrupted creation and its chip never written over.
    if (fs::exists(dir / "boot.txt", ec))
        throw std::runtime_error(dir.string() +
                                 " holds a board without its board.ini; restore board.ini or empty the directory");
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!board_file_name(entry.path().filename().string()))
            throw std::runtime_error(dir.string() + " is not empty; a board needs a directory of its own");
    }
    write_file_atomic(dir / "flash.bin", image);
    write_file_atomic(dir / "cmos.bin", fresh_cmos());
    write_file_atomic(dir / "shadow.bin", std::vector<uint8_t>(SHADOW_SIZE, 0xFF));
    // board.ini last: a directory without it is not yet a board.
    write_file_atomic(dir / "board.ini", format_settings(settings));
    if (std::string error = open_board(dir); !error.empty()) throw std::runtime_error(error);
    boot_and_keep_account();
}

std::string create_default_board(const fs::path& dir) {
    const PartInfo* part = find_part(DEFAULT_PART);
    if (!part) throw std::runtime_error("the default part is missing from the part table");
    create_board(dir, {{"chip", part->name}, {"video", "colour"}, {"pace", "0"}}, romkit::sample_image(part->size));
    return "board: created the default board in " + dir.string() + " (" + part->name + ", " +
           std::to_string(part->size / 1024) + " KB, sample BIOS)";
}

std::string boot_and_keep_account() {
    std::string account = boot_board();
    write_file_atomic(the_board.dir / "boot.txt", account + "\n");
    return account;
}

std::string read_boot_account(const fs::path& dir) {
    std::ifstream in(dir / "boot.txt");
    std::string line;
    std::getline(in, line);
    return line;
}

const fs::path& board_directory() { return the_board.dir; }

std::string setting(std::string_view key, std::string_view fallback) {
    auto it = the_board.settings.find(std::string(key));
    return it == the_board.settings.end() ? std::string(fallback) : it->second;
}

std::span<uint8_t> flash_bytes() { return the_board.flash.bytes(); }
std::span<uint8_t> cmos_bytes() { return the_board.cmos.bytes(); }
std::span<uint8_t> shadow_bytes() { return the_board.shadow.bytes(); }

void record(std::string_view line) {
    if (the_board.records.size() >= MAX_RECORD_LINES) {
        ++the_board.dropped_records;
        return;
    }
    the_board.records.emplace_back(line);
}

void save_run_record(std::string_view ending) {
    if (the_board.dir.empty()) return;
    std::string text;
    for (const std::string& line : the_board.records) text += line + "\n";
    if (the_board.dropped_records)
        text += std::to_string(the_board.dropped_records) + " more lines not kept\n";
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
    record("fault: " + std::string(reason));
    // Told below the final screen, where the painting cannot cover it.
    end_session(120, "board fault: " + std::string(reason));
}

}  // namespace board
