#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/board_files.h"
#include "board/screen_render.h"
#include "vboard/commands.h"

namespace vboard {

void screen_command(const Words& words) {
    bool plain = std::find(words.begin(), words.end(), "--plain") != words.end();
    if (words.size() != (plain ? 2u : 1u) || words[0] == "--plain") throw CommandError("expected DIR [--plain]");
    std::filesystem::path dir = words[0];
    if (!board::is_board(dir)) throw std::runtime_error(dir.string() + " is not a board (no board.ini)");
    if (!std::filesystem::exists(dir / "last-screen.bin"))
        throw std::runtime_error("no screen yet: nothing has run on " + dir.string());
    std::vector<uint8_t> bytes = board::read_file(dir / "last-screen.bin");
    if (bytes.size() != board::SCREEN_BYTES) throw std::runtime_error("last-screen.bin is damaged");
    board::ScreenCells cells;
    std::copy(bytes.begin(), bytes.end(), cells.begin());

    std::string out;
    if (!plain && isatty(STDOUT_FILENO)) {
        const char* no_color = std::getenv("NO_COLOR");
        bool marks = (no_color && *no_color) || board::read_settings(dir)["video"] == "mono";
        out = board::rows_rendered(cells, marks ? board::Palette::marks : board::Palette::colour);
    } else {
        int first = 0, last = -1;
        if (board::used_rows(cells, first, last)) out = board::rows_text(cells, 0, last);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace vboard
