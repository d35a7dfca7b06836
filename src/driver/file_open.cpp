#include "driver/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t NEW_FILE_MODE = 0666;  // narrowed by the umask, as for fopen

// Opens without waiting on a FIFO's other end, then lets reads and writes
// wait as usual, so that a slow reader or writer is not an error.
std::FILE* open_without_waiting(const char* name, int flags, const char* mode) {
    const int fd = ::open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, NEW_FILE_MODE);
    if (fd < 0) return nullptr;
    const int status = ::fcntl(fd, F_GETFL);
    std::FILE* file = nullptr;
    if (status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0) file = ::fdopen(fd, mode);
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace

std::FILE* open_regular_file(const char* name) {
    std::FILE* file = open_without_waiting(name, O_RDONLY, "rb");
    if (file == nullptr) return nullptr;
    // Judged on what was opened, so a name swapped after a check cannot slip through.
    struct stat status {};
    if (::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

std::FILE* open_readable_file(const char* name) { return open_without_waiting(name, O_RDONLY, "r"); }

std::FILE* create_output_file(const char* name) {
    return open_without_waiting(name, O_WRONLY | O_CREAT | O_TRUNC, "wb");
}
