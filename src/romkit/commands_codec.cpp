/*
 * Implements pack, unpack and extract. Each command parses its words into CodecArgs through
 * parse_args, reads its whole input with read_input, and reports trouble through complain before
 * returning 1 or 2. pack wraps one file in a level-1 module with make_module and writes it with a
 * trailing zero byte. unpack decodes the first archive member through unpack_member_to, which
 * hands decoded chunks to write_chunk, and close_output then keeps or removes the file. extract
 * finds a module in an image by name or by offset and decodes it with the lh5 core calls.
 */
#include "romkit/commands_codec.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "lh5/lh5_core.h"
#include "romkit/command_io.h"
#include "romkit/image_modules.h"
#include "romkit/le_bytes.h"
#include "romkit/lzh_archive.h"
#include "romkit/lzh_module.h"

namespace {

using romkit::complain;
using romkit::read_input;

// Success is returned as a literal 0 wherever a command finishes.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// An empty output means -o was not given. The optional fields stay unset unless pack accepted the
// matching option.
struct CodecArgs {
    std::vector<std::string> positional;
    std::string output;
    std::optional<std::string> name;
    std::optional<std::string> stamp;
    std::optional<std::string> method;
};

// Options that take a value; false (after saying why) on anything else.
bool parse_args(int argc, char** argv, bool pack, CodecArgs& args) {
    const std::string command = argv[0];
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // Exactly one of slot or out_slot is set for an option that takes a value; the next word
        // then fills it.
        std::optional<std::string>* slot = nullptr;
        std::string* out_slot = nullptr;
        if (arg == "-o") out_slot = &args.output;
        else if (pack && arg == "--name") slot = &args.name;
        else if (pack && arg == "--stamp") slot = &args.stamp;
        else if (pack && arg == "--method") slot = &args.method;
        else if (arg.size() > 1 && arg[0] == '-') {
            complain(command, "unknown option " + arg);
            return false;
        } else {
            args.positional.push_back(arg);
            continue;
        }
        // An option given as the last word has no value to take, so "pack IN -o" fails here rather
        // than reading past argv.
        if (i + 1 >= argc) {
            complain(command, arg + " needs a value");
            return false;
        }
        // A repeated option overwrites the earlier value, so the last one given counts.
        if (out_slot) *out_slot = argv[++i];
        else *slot = argv[++i];
    }
    return true;
}

constexpr const char* STANDARD_OUTPUT = "-";

// The parts are written in order to one output; pack passes the module and then the end byte.
bool write_or_complain(const std::string& command, const std::string& path,
                       std::initializer_list<std::span<const uint8_t>> parts) {
    if (romkit::write_output(path.c_str(), parts)) return true;
    complain(command, path == STANDARD_OUTPUT ? "cannot write to standard output" : "cannot write " + path);
    return false;
}

// The output of unpack, opened when the first decoded bytes are there, so
// that a member refused before it decodes leaves no file behind.
struct StreamedOutput {
    std::string path;
    // Stays null until the first chunk arrives, which is how close_output and unpack tell that
    // nothing was opened.
    std::FILE* file;
    // Set when opening or writing fails, and never cleared.
    bool failed;
};

// A nonzero result asks the decoder to stop. Standard output is used as is, and any other path is
// opened for binary writing on the first call only.
int write_chunk(std::span<const uint8_t> bytes, void* context) {
    auto* out = static_cast<StreamedOutput*>(context);
    if (out->file == nullptr) out->file = out->path == STANDARD_OUTPUT ? stdout : std::fopen(out->path.c_str(), "wb");
    if (out->file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out->file) != bytes.size()) {
        out->failed = true;
        return 1;
    }
    return 0;
}

// Closes what was written; a member refused once decoding had started
// (a bad code table, a CRC-16 mismatch) takes its partial file away,
// unless the output is not a regular file. False when writing failed.
bool close_output(StreamedOutput& out, bool keep) {
    // Nothing was opened, so there is nothing to close or remove; the result is false only if an
    // earlier open failed.
    if (out.file == nullptr) return !out.failed;
    // Standard output is flushed but never closed or removed.
    if (out.file == stdout) return std::fflush(stdout) == 0 && !out.failed;
    const bool closed = std::fclose(out.file) == 0;
    std::error_code ec;
    // A file whose close failed is also removed. The error_code overloads keep a failed check or
    // removal from throwing, and a failed removal goes unreported.
    if ((!keep || out.failed || !closed) && std::filesystem::is_regular_file(out.path, ec))
        std::filesystem::remove(out.path, ec);
    return closed && !out.failed;
}

// At least five uppercase hex digits and an h, e.g. 1F000h for 0x1F000, or 00200h for 0x200.
std::string hex_offset(uint32_t at) {
    char text[16];
    std::snprintf(text, sizeof text, "%05Xh", at);
    return text;
}

// A whole number given as decimal, 0x-prefixed hex or h-suffixed hex.
std::optional<uint64_t> parse_number(std::string text, int base) {
    // Both forms need a digit besides the marker. "Fh" keeps the caller's base, so with base 10
    // stoull throws and the result is nullopt. "1Fh" becomes "1F" in base 16, which is 31.
    if (text.size() > 2 && (text.ends_with('h') || text.ends_with('H'))) {
        text.pop_back();
        base = 16;
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 2);
        base = 16;
    }
    // Sixteen hex digits still fit in 64 bits; anything longer, in any base, is refused before
    // stoull sees it.
    if (text.empty() || text.size() > 16) return std::nullopt;
    size_t used = 0;
    uint64_t value = 0;
    try {
        value = std::stoull(text, &used, base);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // stoull would negate a leading minus, so a sign in front is refused. Trailing junk leaves
    // used short of the length, as in "12x".
    if (used != text.size() || text[0] == '-' || text[0] == '+') return std::nullopt;
    return value;
}

// The file's modification time as an MS-DOS date and time, the time stamp
// LZH archivers give a level-1 member.
uint32_t dos_time_of(const std::string& path) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    // A time that cannot be read gives stamp 0.
    if (ec) return 0;
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    std::tm local{};
    // tm_year counts from 1900 and the DOS year field holds 0 to 127 from 1980, so years outside
    // 80..207 give 0.
    if (localtime_r(&t, &local) == nullptr || local.tm_year < 80 || local.tm_year > 207) return 0;
    // Month is stored 1-based, because tm_mon counts from 0.
    const uint32_t date = static_cast<uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    // Seconds are kept in two-second steps. For example, 13:45:30 gives 13<<11 | 45<<5 | 15 =
    // 26624 + 1440 + 15 = 28079.
    const uint32_t time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    // The date goes in the high 16 bits and the time in the low 16.
    return date << 16 | time;
}

}  // namespace

int romkit_cmd_pack(int argc, char** argv) {
    const std::string usage = "usage: romkit pack IN -o OUT [--name N] [--stamp HEX] [--method lh5|lh0]";
    CodecArgs args;
    if (!parse_args(argc, argv, true, args)) return EXIT_USAGE;
    if (args.positional.size() != 1 || args.output.empty()) {
        complain("pack", usage);
        return EXIT_USAGE;
    }
    const std::string& input = args.positional[0];
    const std::string name = args.name.value_or(std::filesystem::path(input).filename().string());
    if (name.size() > 230) {
        complain("pack", "a module name has at most 230 characters");
        return EXIT_USAGE;
    }
    // Without --method, make_module is left to choose with Method::best.
    romkit::Method method = romkit::Method::best;
    if (args.method) {
        if (*args.method == "lh5") method = romkit::Method::lh5;
        else if (*args.method == "lh0") method = romkit::Method::lh0;
        else {
            complain("pack", "--method is lh5 or lh0");
            return EXIT_USAGE;
        }
    }
    uint32_t stamp = 0;
    if (args.stamp) {
        // The stamp is read in base 16 by default, so "--stamp 10" means 16; the 0x and h forms
        // are also accepted.
        const std::optional<uint64_t> value = parse_number(*args.stamp, 16);
        if (!value || *value > 0xFFFFFFFFu) {
            complain("pack", "--stamp takes up to 8 hexadecimal digits");
            return EXIT_USAGE;
        }
        stamp = static_cast<uint32_t>(*value);
    }

    const std::optional<std::vector<uint8_t>> data = read_input("pack", input);
    if (!data) return EXIT_FAILED;
    // Only without --stamp, and only after the input was read, so a missing file is reported by
    // read_input first.
    if (!args.stamp) stamp = dos_time_of(input);
    const std::vector<uint8_t> archive = romkit::make_module(*data, name, stamp, method);
    // The zero byte after the module ends the archive.
    constexpr uint8_t END_OF_ARCHIVE[1] = {0};
    return write_or_complain("pack", args.output, {archive, END_OF_ARCHIVE}) ? 0 : EXIT_FAILED;
}

int romkit_cmd_unpack(int argc, char** argv) {
    CodecArgs args;
    if (!parse_args(argc, argv, false, args)) return EXIT_USAGE;
    if (args.positional.size() != 1 || args.output.empty()) {
        complain("unpack", "usage: romkit unpack IN -o OUT");
        return EXIT_USAGE;
    }
    const std::optional<std::vector<uint8_t>> archive = read_input("unpack", args.positional[0]);
    if (!archive) return EXIT_FAILED;
    romkit::LzhMember member;
    // An empty string means the first member's header was read.
    std::string err = romkit::read_first_member(*archive, member);
    // If a second member can be read at offset member.size, the archive is refused as a whole
    // before any output exists.
    if (romkit::LzhMember next; err.empty() && romkit::read_member(*archive, member.size, next).empty()) {
        complain("unpack",
                 args.positional[0] + " holds several members: romkit x extracts them, romkit list lists them");
        return EXIT_FAILED;
    }
    // The file stays unopened until write_chunk gets the first decoded bytes.
    StreamedOutput out{args.output, nullptr, false};
    if (err.empty()) err = romkit::unpack_member_to(member, write_chunk, &out);
    // An empty member hands nothing on, yet its file is made.
    if (err.empty() && out.file == nullptr && write_chunk({}, &out) != 0) err = romkit::SINK_STOPPED;
    // The output is closed before a decode error is reported, so a partial file is removed first.
    // It is kept only when decoding succeeded, and a write failure is reported in place of a
    // decode error.
    if (!close_output(out, err.empty())) {
        complain("unpack", "cannot write " + args.output);
        return EXIT_FAILED;
    }
    if (!err.empty()) {
        complain("unpack", args.positional[0] + ": " + err);
        return EXIT_FAILED;
    }
    return 0;
}

int romkit_cmd_extract(int argc, char** argv) {
    CodecArgs args;
    if (!parse_args(argc, argv, false, args)) return EXIT_USAGE;
    if (args.positional.size() != 2 || args.output.empty()) {
        complain("extract", "usage: romkit extract ROM OFFSET|NAME -o OUT");
        return EXIT_USAGE;
    }
    const std::optional<std::vector<uint8_t>> rom = read_input("extract", args.positional[0]);
    if (!rom) return EXIT_FAILED;
    const std::string& which = args.positional[1];
    std::vector<uint32_t> named;
    for (const romkit::ModuleHeader& h : romkit::list_modules(*rom))
        if (h.header_checksum_ok && h.name == which) named.push_back(h.offset);
    if (named.size() > 1) {
        std::string offsets;
        // For example, two modules at 0x20000 and 0x30000 are listed as "20000h, 30000h".
        for (uint32_t at : named) offsets += (offsets.empty() ? "" : ", ") + hex_offset(at);
        complain("extract", "several modules are named " + which + " (at " + offsets + "): give the offset");
        return EXIT_FAILED;
    }
    // A name match wins over reading the word as a number, so a module named "100" is taken before
    // offset 100. Otherwise the number is decimal unless prefixed or suffixed as hex.
    const std::optional<uint64_t> offset = named.empty() ? parse_number(which, 10) : named[0];
    if (!offset) {
        complain("extract",
                 "no module named " + which + ", nor is it an OFFSET (decimal, 0x-prefixed or h-suffixed hexadecimal)");
        return EXIT_USAGE;
    }
    if (*offset >= rom->size()) {
        complain("extract", "offset lies past the end of the image");
        return EXIT_FAILED;
    }
    // The module's span runs to the end of the image; lzh_decode_module reports 1 if it needs
    // more.
    const std::span<const uint8_t> module = std::span<const uint8_t>(*rom).subspan(*offset);
    LzhHeader header;
    if (lzh_read_header(module, header) != 0) {
        complain("extract", "no module at that offset");
        return EXIT_FAILED;
    }
    std::vector<uint8_t> data;
    try {
        // The size comes from the header, so a large value can fail here; that is reported rather
        // than thrown.
        data.resize(header.uncompressed_size);
    } catch (const std::bad_alloc&) {
        complain("extract", "not enough memory for " + std::to_string(header.uncompressed_size) + " bytes");
        return EXIT_FAILED;
    }
    const int result = lzh_decode_module(module, data);
    if (result == 1) {
        complain("extract", "the module runs past the end of the image");
        return EXIT_FAILED;
    }
    if (result == 2) {
        complain("extract", "bad code table");
        return EXIT_FAILED;
    }
    // The flash utility never looks at the CRC; tell, but hand out the data as it would.
    const uint32_t crc_at = header.data_offset - 5;
    // The stored CRC is read with get16 five bytes before data_offset. A mismatch only warns, and
    // the data is still written.
    if (romkit::crc16(data) != romkit::get16(module, crc_at)) complain("extract", "warning: CRC-16 mismatch");
    return write_or_complain("extract", args.output, {data}) ? 0 : EXIT_FAILED;
}
