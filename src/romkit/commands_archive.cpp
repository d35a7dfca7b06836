/*
 * Implements the list, test and x commands for LZH archives; list also shows the modules of a BIOS
 * image. view_archive decides what a file is: it counts as an archive when its members cover all
 * of it, and as an image otherwise if the image format check finds no problem. test and x load
 * through load_archive and refuse images. x extracts through directory descriptors, walking one
 * component at a time with O_NOFOLLOW, and creates each file with O_EXCL. A file that fails is
 * removed, and a file that succeeds gets the member's time stamp. Each command reports problems
 * through complain and returns one of the three exit codes.
 */
#include "romkit/commands_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "romkit/command_io.h"
#include "romkit/image_format.h"
#include "romkit/image_modules.h"
#include "romkit/lzh_archive.h"

namespace {

using romkit::complain;
using romkit::LzhMember;
using romkit::printable;

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct ArchiveArgs {
    std::vector<std::string> positional;
    std::string directory = ".";
    bool force = false;
};

// -C DIR and -f for x; "--" lets a member's name start with '-'.
bool parse_archive_args(int argc, char** argv, bool extracting, ArchiveArgs& args) {
    // argv[0] is the command name in every message.
    const std::string command = argv[0];
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // "-" and an empty argument count as positional. After "--", every argument does: "x a.lzh
        // -- -f" names a member called "-f".
        if (!options || arg == "-" || arg.empty() || arg[0] != '-') {
            args.positional.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (extracting && arg == "-f") {
            args.force = true;
        } else if (extracting && arg == "-C") {
            if (i + 1 >= argc) {
                complain(command, "-C needs a value");
                return false;
            }
            args.directory = argv[++i];
        } else {
            complain(command, "unknown option " + arg);
            return false;
        }
    }
    return true;
}

struct Stamp {
    int year, month, day, hour, minute, second;
};

Stamp dos_stamp(uint32_t stamp) {
    // The upper 16 bits are the date: the year from 1980 in 7 bits, then a 4-bit month and a 5-bit
    // day. The lower 16 bits are the time: a 5-bit hour, a 6-bit minute and seconds halved in 5
    // bits. For example, a time of 6000h reads 12:00:00.
    const uint32_t date = stamp >> 16;
    return {int(1980 + (date >> 9)), int(date >> 5 & 15),  int(date & 31),
            int(stamp >> 11 & 31),   int(stamp >> 5 & 63), int((stamp & 31) * 2)};
}

std::optional<Stamp> unix_stamp(uint32_t stamp) {
    const std::time_t t = stamp;
    std::tm local{};
    // When localtime_r fails, stamp_text shows "-".
    if (localtime_r(&t, &local) == nullptr) return std::nullopt;
    return Stamp{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string stamp_text(const LzhMember& m) {
    // dos_stamp always yields a Stamp; only the Unix path can leave s empty.
    const std::optional<Stamp> s = m.unix_stamp ? unix_stamp(m.stamp) : dos_stamp(m.stamp);
    if (!s) return "-";
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", s->year, s->month, s->day, s->hour, s->minute,
                  s->second);
    return text;
}

// The member's time stamp as the file's modification time.
std::optional<std::time_t> stamp_time(const LzhMember& m) {
    // A zero stamp leaves the extracted file's own time alone.
    if (m.stamp == 0) return std::nullopt;
    if (m.unix_stamp) return std::time_t(m.stamp);
    const Stamp s = dos_stamp(m.stamp);
    std::tm local{};
    local.tm_year = s.year - 1900, local.tm_mon = s.month - 1, local.tm_mday = s.day;
    // tm_isdst = -1 lets mktime decide daylight saving for that local time.
    local.tm_hour = s.hour, local.tm_min = s.minute, local.tm_sec = s.second, local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == std::time_t(-1)) return std::nullopt;
    return t;
}

// Packed size as a share of the original, cut to a tenth of a percent as
// LZH archivers show it.
std::string ratio_text(uint64_t packed, uint64_t original) {
    if (original == 0) return "-";
    // Truncates rather than rounds: 1234 packed of 5000 gives 246 tenths, shown as "24.6%".
    const uint64_t tenths = packed * 1000 / original;
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%llu%%", (unsigned long long)(tenths / 10),
                  (unsigned long long)(tenths % 10));
    return text;
}

constexpr const char* RULE = "-------- -------- ------ ------ ---- ------------------- ----- ----------";

void print_member_row(const LzhMember& m) {
    // Field widths match RULE's dashes, so columns line up under the heading.
    std::printf("%8u %8u %6s %-6s %04x %-19s %5u %s\n", m.packed_size, m.original_size,
                ratio_text(m.packed_size, m.original_size).c_str(), printable(m.method).c_str(), m.crc,
                stamp_text(m).c_str(), m.level, printable(m.name).c_str());
}

void print_archive_list(const std::vector<LzhMember>& members) {
    std::printf("  packed original  ratio method crc  stamp               level name\n%s\n", RULE);
    uint64_t packed = 0, original = 0;
    for (const LzhMember& m : members) {
        print_member_row(m);
        packed += m.packed_size;
        original += m.original_size;
    }
    // Totals are summed in 64 bits, so they cannot wrap when member sizes add past 32 bits.
    std::printf("%s\n%8llu %8llu %6s %zu member%s\n", RULE, (unsigned long long)packed, (unsigned long long)original,
                ratio_text(packed, original).c_str(), members.size(), members.size() == 1 ? "" : "s");
}

void print_image_list(std::span<const uint8_t> image) {
    const std::vector<romkit::ModuleHeader> modules = romkit::list_modules(image);
    std::printf("offset   packed original  ratio method crc  stamp               level name\n");
    for (const romkit::ModuleHeader& h : modules) {
        LzhMember shown;
        // Only the stamp is filled in, to reuse stamp_text for module headers.
        shown.stamp = h.stamp;
        std::printf("%05Xh %8u %8u %6s %-6s %04x %-19s %5u %s%s\n", h.offset, h.data_length, h.original,
                    ratio_text(h.data_length, h.original).c_str(), printable(h.method).c_str(), h.crc,
                    stamp_text(shown).c_str(), h.level, printable(h.name).c_str(),
                    h.header_checksum_ok ? "" : " (header checksum wrong)");
    }
    std::printf("%zu module%s\n", modules.size(), modules.size() == 1 ? "" : "s");
}

// The archive's members, unless the file is a BIOS image rather than an
// archive: an image's modules may chain like members, but the chain never
// spans the whole chip.
struct ArchiveView {
    std::vector<LzhMember> members;
    std::string problem;
    bool image = false;
};

// The members fill the file, up to an end byte at its last place or none.
bool whole_archive(std::span<const uint8_t> bytes, const ArchiveView& view) {
    if (!view.problem.empty() || view.members.empty()) return false;
    size_t end = 0;
    for (const LzhMember& m : view.members) end += m.size;
    // One spare byte at the end is allowed. For example, members of 100 and 200 bytes match a file
    // of 300 or 301 bytes.
    return end == bytes.size() || end + 1 == bytes.size();
}

ArchiveView view_archive(std::span<const uint8_t> bytes) {
    ArchiveView view;
    view.members = romkit::read_members(bytes, view.problem);
    // A file that passes as a whole archive is never taken as an image, even when it would pass
    // the image check too.
    view.image = !whole_archive(bytes, view) && romkit::image_format_problem(bytes).empty();
    return view;
}

struct Loaded {
    std::vector<uint8_t> bytes;
    ArchiveView view;
};

// Reads an archive for test and x, which do not take images.
std::optional<Loaded> load_archive(const std::string& command, const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = romkit::read_input(command, path);
    if (!bytes) return std::nullopt;
    Loaded loaded{std::move(*bytes), {}};
    loaded.view = view_archive(loaded.bytes);
    if (loaded.view.image) {
        complain(command, path + " is a BIOS image, not an LZH archive (romkit list and romkit extract take images)");
        return std::nullopt;
    }
    // An empty read with no reported problem still gets one, so test and x fail instead of
    // reporting zero members as success.
    if (loaded.view.members.empty() && loaded.view.problem.empty()) loaded.view.problem = romkit::NO_MEMBER;
    return loaded;
}

// A sink that keeps nothing, for test, which only needs the members to decode.
int discard(std::span<const uint8_t>, void*) { return 0; }

struct FileSink {
    int fd;
};

int write_to_file(std::span<const uint8_t> bytes, void* context) {
    const int fd = static_cast<FileSink*>(context)->fd;
    // Loops over partial writes and retries when a signal interrupts. An error or a zero-byte
    // write returns 1, which write_member then sees as SINK_STOPPED.
    while (!bytes.empty()) {
        const ssize_t wrote = write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return 1;
        bytes = bytes.subspan(size_t(wrote));
    }
    return 0;
}

// The path's parts below DIR, or why the name could lead outside it.
std::string split_member_path(const std::string& name, std::vector<std::string>& parts) {
    if (name.find('\0') != std::string::npos) return "a NUL byte in its name";
    if (name.starts_with('/')) return "an absolute path";
    size_t from = 0;
    // The loop runs to from == size, so the last component is taken even without a trailing slash.
    // Empty and "." parts are dropped: "a//./b" gives a and b, and "d/" gives d.
    while (from <= name.size()) {
        size_t end = name.find('/', from);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(from, end - from);
        if (part == "..") return "a .. component in its path";
        if (!part.empty() && part != ".") parts.push_back(part);
        from = end + 1;
    }
    if (parts.empty()) return "no file name";
    return {};
}

bool is_directory_member(const LzhMember& m) { return m.method == "-lhd-" || m.name.ends_with('/'); }

// Walks down from `dir` (which it closes) through `parts`, making what is
// missing, never through a symbolic link; the last directory's descriptor or -1.
int descend(int dir, const std::vector<std::string>& parts, size_t count, std::string& why) {
    std::string so_far;
    for (size_t i = 0; i < count; i++) {
        // so_far names the path in messages only; every call works relative to the open
        // descriptor.
        so_far += (i ? "/" : "") + parts[i];
        // An existing entry is accepted here; the openat below decides whether it is a usable
        // directory.
        if (mkdirat(dir, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            why = "cannot make directory " + so_far;
            close(dir);
            return -1;
        }
        const int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved before close, which may change it.
        const int err = errno;
        close(dir);
        if (next < 0) {
            // O_NOFOLLOW makes a link fail with ELOOP, and O_DIRECTORY makes a non-directory fail
            // with ENOTDIR.
            why = err == ELOOP || err == ENOTDIR ? so_far + " is a symbolic link or not a directory"
                                                 : "cannot open directory " + so_far;
            return -1;
        }
        dir = next;
    }
    return dir;
}

// Makes room for the file: false, with why, when it exists and may not be replaced.
bool make_room(int dir, const std::string& file, bool force, std::string& why) {
    struct stat st {};
    // Nothing of that name exists, so there is nothing to make room for.
    if (fstatat(dir, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (S_ISDIR(st.st_mode)) {
        why = "a directory of that name exists";
        return false;
    }
    if (!force) {
        why = "exists, not overwritten (-f overwrites)";
        return false;
    }
    // A symbolic link is replaced, not followed.
    if (unlinkat(dir, file.c_str(), 0) != 0) {
        why = "cannot replace the existing file";
        return false;
    }
    return true;
}

// Decodes the member into a new file in `dir`; a member that fails takes its partial file away.
std::string write_member(int dir, const std::string& file, const LzhMember& m) {
    // O_EXCL with O_NOFOLLOW fails if anything, a link included, appeared there after make_room.
    const int fd = openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return "cannot create the file";
    FileSink sink{fd};
    std::string err = romkit::unpack_member_to(m, write_to_file, &sink);
    if (err == romkit::SINK_STOPPED) err = "cannot write the file";
    // The time is set only after a complete write; a failure of futimens does not fail the member.
    if (const std::optional<std::time_t> t = stamp_time(m); err.empty() && t) {
        const timespec times[2] = {{*t, 0}, {*t, 0}};
        futimens(fd, times);
    }
    // An error from close also counts as a failed write, because buffered data may be lost there.
    if (close(fd) != 0 && err.empty()) err = "cannot write the file";
    if (!err.empty()) unlinkat(dir, file.c_str(), 0);
    return err;
}

// Extracts one member below the directory `root`; empty when done, else why not.
std::string extract_member(int root, const LzhMember& m, bool force) {
    std::vector<std::string> parts;
    if (std::string why = split_member_path(m.name, parts); !why.empty()) return "refused: " + why;
    const bool directory = is_directory_member(m);
    std::string why;
    // descend closes the descriptor it is given, so it gets a duplicate and root stays open for
    // the next member. For a file, the last part is the file name and is not made a directory.
    const int dir = descend(dup(root), parts, directory ? parts.size() : parts.size() - 1, why);
    if (dir < 0) return "refused: " + why;
    if (directory) {
        // A directory member only makes its directories.
        close(dir);
        return {};
    }
    if (make_room(dir, parts.back(), force, why)) why = write_member(dir, parts.back(), m);
    close(dir);
    return why;
}

bool named(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// Names the caller gave that no member has.
std::vector<std::string> names_missing(const std::vector<std::string>& names, const std::vector<LzhMember>& members) {
    std::vector<std::string> missing;
    for (const std::string& n : names) {
        bool found = false;
        for (const LzhMember& m : members) found = found || m.name == n;
        if (!found) missing.push_back(n);
    }
    return missing;
}

std::optional<int> open_target(const std::string& directory) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return fd;
}

}  // namespace

int romkit_cmd_list(int argc, char** argv) {
    ArchiveArgs args;
    if (!parse_archive_args(argc, argv, false, args)) return EXIT_USAGE;
    if (args.positional.size() != 1) {
        complain("list", "expected one ARCHIVE or ROM (romkit list --help shows its usage)");
        return EXIT_USAGE;
    }
    const std::string& path = args.positional[0];
    const std::optional<std::vector<uint8_t>> bytes = romkit::read_input("list", path);
    if (!bytes) return EXIT_FAILED;
    const ArchiveView view = view_archive(*bytes);
    if (view.image) {
        print_image_list(*bytes);
        return EXIT_DONE;
    }
    if (view.members.empty()) {
        complain("list",
                 path + ": neither an LZH archive nor a BIOS image (" +
                     (view.problem.empty() ? romkit::NO_MEMBER : view.problem) + ")");
        return EXIT_FAILED;
    }
    print_archive_list(view.members);
    if (view.problem.empty()) return EXIT_DONE;
    complain("list", path + ": " + view.problem);
    return EXIT_FAILED;
}

int romkit_cmd_test(int argc, char** argv) {
    ArchiveArgs args;
    if (!parse_archive_args(argc, argv, false, args)) return EXIT_USAGE;
    if (args.positional.size() != 1) {
        complain("test", "expected one ARCHIVE (romkit test --help shows its usage)");
        return EXIT_USAGE;
    }
    const std::string& path = args.positional[0];
    const std::optional<Loaded> archive = load_archive("test", path);
    if (!archive) return EXIT_FAILED;
    size_t failed = 0;
    for (const LzhMember& m : archive->view.members) {
        std::string err = is_directory_member(m) ? "" : romkit::unpack_member_to(m, discard, nullptr);
        std::printf("%s: %s\n", printable(m.name).c_str(), err.empty() ? "ok" : err.c_str());
        // Directory members count as ok without decoding.
        failed += !err.empty();
    }
    const size_t count = archive->view.members.size();
    // This is checked after every member has been tried, so a truncated archive still shows which
    // members decoded.
    if (!archive->view.problem.empty()) {
        complain("test", path + ": " + archive->view.problem);
        return EXIT_FAILED;
    }
    if (failed != 0) {
        complain("test", path + ": " + std::to_string(failed) + " of " + std::to_string(count) + " members failed");
        return EXIT_FAILED;
    }
    std::printf("%zu member%s ok\n", count, count == 1 ? "" : "s");
    return EXIT_DONE;
}

int romkit_cmd_x(int argc, char** argv) {
    ArchiveArgs args;
    if (!parse_archive_args(argc, argv, true, args)) return EXIT_USAGE;
    if (args.positional.empty()) {
        complain("x", "expected ARCHIVE [-C DIR] [-f] [MEMBER...] (romkit x --help shows its usage)");
        return EXIT_USAGE;
    }
    const std::string& path = args.positional[0];
    const std::vector<std::string> names(args.positional.begin() + 1, args.positional.end());
    const std::optional<Loaded> archive = load_archive("x", path);
    if (!archive) return EXIT_FAILED;
    const std::optional<int> root = open_target(args.directory);
    if (!root) {
        complain("x", "cannot open or make the directory " + args.directory);
        return EXIT_FAILED;
    }
    size_t failed = 0, chosen = 0;
    for (const LzhMember& m : archive->view.members) {
        // Every member with a requested name is extracted. If two members share a name, the second
        // finds the first's file and fails unless -f is given.
        if (!names.empty() && !named(names, m.name)) continue;
        chosen++;
        const std::string err = extract_member(*root, m, args.force);
        std::printf("%s: %s\n", printable(m.name).c_str(), err.empty() ? "extracted" : err.c_str());
        failed += !err.empty();
    }
    close(*root);
    bool ok = failed == 0;
    // Each requested name that no member has fails the run, even when everything that matched was
    // extracted.
    for (const std::string& n : names_missing(names, archive->view.members)) {
        complain("x", path + ": no member named " + printable(n));
        ok = false;
    }
    if (failed != 0)
        complain("x",
                 path + ": " + std::to_string(failed) + " of " + std::to_string(chosen) + " members not extracted");
    if (!archive->view.problem.empty()) {
        complain("x", path + ": " + archive->view.problem);
        ok = false;
    }
    return ok ? EXIT_DONE : EXIT_FAILED;
}
