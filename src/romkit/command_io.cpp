#include "romkit/command_io.h"

#include <sys/stat.h>

#include <cstdio>

namespace romkit {

void complain(const std::string& command, const std::string& text) {
    std::fprintf(stderr, "romkit %s: %s\n", command.c_str(), text.c_str());
}

// The whole file in as few reads as its size allows; anything that is not
// a regular file (a pipe, a device) is read until it ends.
std::optional<std::vector<uint8_t>> read_input(const std::string& command, const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        complain(command, "cannot open " + path);
        return std::nullopt;
    }
    struct stat st {};
    const bool regular = fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode);
    // One byte more than the size, so that the first read already meets the end.
    std::vector<uint8_t> bytes(regular ? static_cast<size_t>(st.st_size) + 1 : 65536);
    size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(2 * bytes.size());
        const size_t got = std::fread(bytes.data() + have, 1, bytes.size() - have, in);
        have += got;
        if (got == 0) break;
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        complain(command, "cannot read " + path);
        return std::nullopt;
    }
    bytes.resize(have);
    return bytes;
}

bool write_output(const char* path, std::initializer_list<std::span<const uint8_t>> parts) {
    const bool to_stdout = std::string_view(path) == "-";
    std::FILE* out = to_stdout ? stdout : std::fopen(path, "wb");
    bool written = out != nullptr;
    for (const std::span<const uint8_t> part : parts)
        written = written && std::fwrite(part.data(), 1, part.size(), out) == part.size();
    if (to_stdout) return std::fflush(stdout) == 0 && written;
    return out != nullptr && std::fclose(out) == 0 && written;
}

bool write_output(const char* path, std::string_view text) {
    return write_output(path, {{reinterpret_cast<const uint8_t*>(text.data()), text.size()}});
}

std::string printable(std::string_view text, std::string_view also) {
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && also.find(char(c)) == std::string_view::npos) {
            shown += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown;
}

}  // namespace romkit
