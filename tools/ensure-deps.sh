#!/bin/sh
# Installs what a fresh machine lacks (Debian packages). As root it installs
# them; otherwise it prints the command.
#   ensure-deps.sh run    what flying needs: the build tools, and python3 with
#                         matplotlib for the flight report (`make run`)
#   ensure-deps.sh test   that and everything the tests need: GoogleTest,
#                         Google Benchmark, the Windows cross-build and wine,
#                         Chromium, GNU parallel, clang (`make test`; the default)
set -eu

mode=${1:-test}
case "$mode" in
run | test) ;;
*)
    echo "usage: ensure-deps.sh [run|test]" >&2
    exit 2
    ;;
esac

need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v ninja >/dev/null 2>&1 || need="$need ninja-build"
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v python3 >/dev/null 2>&1 || need="$need python3"
# Flight and campaign reports are plotted by Debian's own python3.
/usr/bin/python3 -c 'import matplotlib' >/dev/null 2>&1 || need="$need python3-matplotlib"

if [ "$mode" = test ]; then
    [ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
    [ -f /usr/include/gmock/gmock.h ] || need="$need libgmock-dev"
    [ -f /usr/include/benchmark/benchmark.h ] || need="$need libbenchmark-dev"
    # The Windows module: MinGW-w64 cross compiler, and wine under a virtual
    # display for its test host (xvfb-run needs xauth; a TrueType font renders
    # the dialog text; convert writes the screenshot).
    command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 || need="$need g++-mingw-w64-x86-64"
    command -v wine >/dev/null 2>&1 || need="$need wine"
    command -v wine64 >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ] || need="$need wine64"
    command -v xvfb-run >/dev/null 2>&1 || need="$need xvfb"
    command -v xauth >/dev/null 2>&1 || need="$need xauth"
    [ -d /usr/share/fonts/truetype/dejavu ] || need="$need fonts-dejavu-core"
    [ -x /usr/bin/convert ] || need="$need imagemagick"
    # The report page is checked as a pilot opens it, in a headless browser.
    command -v chromium >/dev/null 2>&1 || need="$need chromium"
    # Campaigns spread over shards; parsers fuzzed with libFuzzer.
    command -v parallel >/dev/null 2>&1 || need="$need parallel"
    command -v clang++ >/dev/null 2>&1 || need="$need clang"
    [ -d /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux ] || need="$need libclang-rt-14-dev"
fi

if [ -z "$need" ]; then
    exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$need" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $need
else
    echo "Missing packages:$need" >&2
    echo "Run: sudo apt-get install -y --no-install-recommends$need" >&2
    exit 1
fi
