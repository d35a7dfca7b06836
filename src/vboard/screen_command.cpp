/*
 * Prints the board's last saved screen. It reads last-screen.bin, which must be exactly
 * SCREEN_BYTES long, into screen cells. On a terminal, and without --plain, the rows are rendered
 * with a colour or marks palette. Otherwise only plain text of the rows up to the last one used is
 * written.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/board_files.h"
#include "board/screen_render.h"
#include "vboard/commands.h"

namespace vboard {

void screen_command(const Words& words) {
    Words operands;
    bool plain = false;
    // --plain is taken out of the words before refuse_options sees them, and everything else
    // counts as an operand.
    for (const std::string& word : words) {
        if (word == "--plain") plain = true;
        else operands.push_back(word);
    }
    refuse_options(operands);
    if (operands.size() > 1) throw CommandError("expected [DIR] [--plain]");
    const std::filesystem::path dir = existing_board(optional_word(operands, 0));
    if (!std::filesystem::exists(dir / "last-screen.bin"))
        throw std::runtime_error("no screen yet: nothing has run on " + dir.string());
    std::vector<uint8_t> bytes = board::read_file(dir / "last-screen.bin");
    // A file of any other size is reported as damaged rather than partly shown.
    if (bytes.size() != board::SCREEN_BYTES) throw std::runtime_error("last-screen.bin is damaged");
    board::ScreenCells cells;
    std::copy(bytes.begin(), bytes.end(), cells.begin());

    std::string out;
    if (!plain && isatty(STDOUT_FILENO)) {
        const char* no_color = std::getenv("NO_COLOR");
        // The marks palette is chosen when NO_COLOR is set to a non-empty value or the board's
        // video setting is mono. An empty NO_COLOR does not count.
        bool marks = (no_color && *no_color) || board::read_settings(dir)["video"] == "mono";
        out = board::rows_rendered(cells, marks ? board::Palette::marks : board::Palette::colour);
    } else {
        int first = 0, last = -1;
        // Text starts at row 0, not at first, so leading blank rows are kept. When used_rows
        // returns false, nothing is printed.
        if (board::used_rows(cells, first, last)) out = board::rows_text(cells, 0, last);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace vboard
