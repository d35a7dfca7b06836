#!/bin/sh
# make fuzz: builds the libFuzzer targets of tests/fuzz with clang, makes
# their seeds from the samples, runs each for FUZZ_SECONDS (default 60) and
# prints the runs and findings of each. A finding is kept in
# build/fuzz/findings/TARGET/ and makes the whole run fail. What each target
# found new stays in build/fuzz/corpus/TARGET for the next run.
# FUZZ_TARGETS="a b" runs only those; FUZZ_TOOLS names the build whose
# romkit, vboard and samples make the seeds (default build).
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
case $seconds in '' | *[!0-9]*) echo "FUZZ_SECONDS is a whole number of seconds, not $seconds" >&2; exit 2 ;; esac
fuzz=build/fuzz
all="lh5_decoder romkit_info lzh_archive command_line dmi_writeback update"
targets=${FUZZ_TARGETS:-$all}

# Longest input and longest single run (seconds) of each target.
max_len() {
    case $1 in
    lh5_decoder) echo 131072 ;;
    romkit_info) echo 1048576 ;;
    lzh_archive) echo 262144 ;;
    *) echo 4096 ;;
    esac
}
# libFuzzer also keeps slow inputs among the findings; these are the real ones.
findings_in() { ls "$1" | grep -cE '^(crash|leak|timeout|oom)-' || true; }
timeout_of() { case $1 in update | dmi_writeback) echo 120 ;; *) echo 30 ;; esac; }

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
launcher=""
command -v ccache >/dev/null 2>&1 && launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
CXX=clang++ cmake -S tests/fuzz -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher >/dev/null
cmake --build "$fuzz" -- $(for t in $targets; do echo "fuzz_$t"; done)
sh scripts/fuzz-seeds.sh "${FUZZ_TOOLS:-build}" "$fuzz/seeds" >/dev/null

echo "fuzzing each target for $seconds s"
passed=0
failed=0
for target in $targets; do
    corpus=$fuzz/corpus/$target
    findings=$fuzz/findings/$target
    log=$fuzz/logs/$target.log
    mkdir -p "$corpus" "$findings" "$fuzz/logs"
    dict=""
    [ -f "tests/fuzz/$target.dict" ] && dict=-dict=tests/fuzz/$target.dict
    before=$(findings_in "$findings")
    status=0
    "$fuzz/fuzz_$target" "$corpus" "$fuzz/seeds/$target" $dict \
        -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout="$(timeout_of "$target")" \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    new=$(($(findings_in "$findings") - before))
    [ "$status" = 0 ] || [ "$new" -gt 0 ] || new=1
    printf '%-14s %10s runs  %d findings\n' "$target" "${runs:-0}" "$new"
    if [ "$new" = 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        grep -E '^(==[0-9]+==ERROR|SUMMARY|[a-z_0-9]+: )' "$log" | head -n 5 | sed 's/^/    /'
        echo "    log: $log; inputs: $findings/"
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]
