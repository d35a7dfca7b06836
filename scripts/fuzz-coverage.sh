#!/bin/sh
# The line coverage each fuzz target's corpus and seeds reach in the code it
# is about: the targets built again with source-based coverage
# (build/fuzz-cov), every kept input replayed once, counted by llvm-cov.
#   scripts/fuzz-coverage.sh [TARGET...]   (after scripts/fuzz.sh)
set -eu
cd "$(dirname "$0")/.."
fuzz=build/fuzz
cov=build/fuzz-cov
targets=${*:-lh5_decoder romkit_info lzh_archive command_line dmi_writeback update}

tool() { command -v "$1" 2>/dev/null || command -v "$1-14" 2>/dev/null || { echo "fuzz-coverage: $1 is missing (scripts/install-deps.sh --fuzz)" >&2; exit 1; }; }
profdata=$(tool llvm-profdata)
llvm_cov=$(tool llvm-cov)

# The sources each target is there to explore.
subject() {
    case $1 in
    lh5_decoder) echo src/lh5 ;;
    romkit_info) echo src/romkit/image_report.cpp src/romkit/info_print.cpp src/romkit/bios_probe.cpp src/romkit/image_modules.cpp src/romkit/main_bios.cpp ;;
    lzh_archive) echo src/romkit/lzh_archive.cpp src/romkit/lzh_module.cpp src/romkit/lh5_encode.cpp src/romkit/lh5_parse.cpp src/romkit/huffman_lengths.cpp src/romkit/crc16.cpp ;;
    command_line) echo src/driver/command_line.cpp src/driver/response_file.cpp src/driver/options.cpp src/dmi/dmi_options.cpp src/dmi/dmi_items.cpp ;;
    dmi_writeback) echo src/dmi/dmi_writeback.cpp src/dmi/dmi_items.cpp src/flash src/machine/smi_block_transfer.cpp ;;
    update) echo src/image src/flash src/driver/run_driver.cpp ;;
    esac
}

launcher=""
command -v ccache >/dev/null 2>&1 && launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
CXX=clang++ cmake -S tests/fuzz -B "$cov" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPYRELOAD_FUZZ_COVERAGE=ON $launcher >/dev/null
cmake --build "$cov" -- $(for t in $targets; do echo "fuzz_$t"; done) >/dev/null

echo "line coverage of each target's own code by its corpus and seeds"
for target in $targets; do
    rm -rf "$cov/profiles/$target"
    mkdir -p "$cov/profiles/$target"
    dirs=""
    for d in "$fuzz/corpus/$target" "$fuzz/seeds/$target"; do [ -d "$d" ] && dirs="$dirs $d"; done
    LLVM_PROFILE_FILE="$cov/profiles/$target/%p.profraw" "$cov/fuzz_$target" -runs=0 $dirs >/dev/null 2>&1 || true
    "$profdata" merge -sparse "$cov/profiles/$target"/*.profraw -o "$cov/profiles/$target.profdata"
    # Rows name files from the source root; columns 8 and 9 are lines and missed lines.
    total=$("$llvm_cov" report "$cov/fuzz_$target" -instr-profile="$cov/profiles/$target.profdata" |
        awk -v subject="$(subject "$target")" '
            BEGIN { n = split(subject, s, " ") }
            { for (i = 1; i <= n; i++) if (index($1, s[i]) == 1) { lines += $8; missed += $9; break } }
            END { printf "%.1f%% of %d lines", lines ? 100 * (lines - missed) / lines : 0, lines }')
    printf '%-14s %s  (%s)\n' "$target" "$total" "$(subject "$target")"
done
