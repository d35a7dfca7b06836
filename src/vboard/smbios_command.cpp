#include <cstdio>

#include "board/board_files.h"
#include "board/smbios_entry.h"
#include "vboard/commands.h"

namespace vboard {

// The table the last boot left, in the form `dmidecode --from-dump` reads.
void smbios_command(const Words& words) {
    const bool with_dir = words.size() == 3;
    if ((words.size() != 2 && !with_dir) || words[words.size() - 2] != "-o") throw CommandError("expected [DIR] -o FILE");
    const std::filesystem::path dir = with_dir ? std::filesystem::path(words[0]) : board::board_location();
    if (!board::is_board(dir)) throw std::runtime_error(dir.string() + " is not a board (no board.ini)");
    const std::vector<uint8_t> shadow = board::read_file(dir / "shadow.bin");
    if (shadow.size() != board::SHADOW_SIZE) throw std::runtime_error("shadow.bin is damaged");
    std::string why_not;
    const auto found = board::find_smbios(shadow, why_not);
    if (!found) throw std::runtime_error(why_not + " (the last boot built no table)");
    const std::string& file = words.back();
    board::write_file_atomic(file, board::smbios_dump(*found));
    std::printf("wrote the SMBIOS table (%zu bytes) into %s\n", found->table.size(), file.c_str());
}

}  // namespace vboard
