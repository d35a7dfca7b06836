/*
 * Exports the SMBIOS table a board's last boot built. It reads shadow.bin, requires exactly
 * SHADOW_SIZE bytes, and locates the table with find_smbios. smbios_dump's output then goes to the
 * -o file through write_output, followed by a confirmation line with the table's byte count.
 */
#include <cstdio>

#include "board/board_files.h"
#include "board/smbios_entry.h"
#include "vboard/commands.h"

namespace vboard {

// The table the last boot left, in the form `dmidecode --from-dump` reads.
void smbios_command(const Words& words) {
    const Operands operands = operands_and_output(words);
    // The output file is required, and at most one directory operand is allowed.
    if (operands.words.size() > 1 || !operands.output) throw CommandError("expected [DIR] -o FILE");
    const std::filesystem::path dir = existing_board(optional_word(operands.words, 0));
    const std::vector<uint8_t> shadow = board::read_file(dir / "shadow.bin");
    if (shadow.size() != board::SHADOW_SIZE) throw std::runtime_error("shadow.bin is damaged");
    std::string why_not;
    const auto found = board::find_smbios(shadow, why_not);
    if (!found) throw std::runtime_error(why_not + " (the last boot built no table)");
    const std::string& file = *operands.output;
    // A true return from write_output ends the command without the confirmation line.
    if (write_output(file, board::smbios_dump(*found))) return;
    std::printf("wrote the SMBIOS table (%zu bytes) into %s\n", found->table.size(), file.c_str());
}

}  // namespace vboard
