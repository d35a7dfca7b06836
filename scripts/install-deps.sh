#!/bin/sh
# Installs with apt-get what a fresh Debian machine lacks for building
# (and, with --test, for testing; with --fuzz, for the fuzz targets); does
# nothing when everything is there.
set -e
need=""
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_cmd g++ || need="$need g++"
have_cmd cmake || need="$need cmake"
have_cmd ninja || need="$need ninja-build"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
if [ "${1:-}" = "--test" ]; then
    # Independent tools the tests use as referees.
    have_cmd lha || need="$need jlha-utils"
    have_cmd lhasa || need="$need lhasa"
    have_cmd 7zz || need="$need 7zip"
    have_cmd md5sum || need="$need coreutils"
    have_cmd dmidecode || need="$need dmidecode"
    have_cmd tmux || need="$need tmux"
    # The manual pages are rendered with warnings on.
    have_cmd groff || need="$need groff-base"
    have_cmd man || need="$need man-db"
fi
if [ "${1:-}" = "--fuzz" ]; then
    # clang with its libFuzzer runtime, and llvm's coverage tools.
    have_cmd clang++ || need="$need clang"
    runtime=$(clang++ --print-runtime-dir 2>/dev/null || true)
    [ -n "$runtime" ] && [ -f "$runtime/libclang_rt.fuzzer-x86_64.a" ] || need="$need libclang-rt-dev"
    { have_cmd llvm-cov || have_cmd llvm-cov-14; } || need="$need llvm"
fi
[ -z "$need" ] && exit 0
echo "installing:$need"
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need
