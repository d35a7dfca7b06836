#include <filesystem>
#include <system_error>

#include "board/board_files.h"
#include "machine/platform.h"

// The chip, CMOS and shadow are mapped from these files and the records are
// written to them at the end. Compared by identity, so another spelling of
// the path or a link to one of them is caught too.
bool platform_owns_file(const char* path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target(path);
    if (!fs::exists(target, error)) return false;
    for (const char* own : {"board.ini", "board.lock", "flash.bin", "cmos.bin", "shadow.bin", "boot.txt",
                            "last-run.txt", "last-screen.txt", "last-screen.bin"}) {
        if (fs::equivalent(board::board_directory() / own, target, error)) return true;
    }
    return false;
}
