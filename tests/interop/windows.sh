#!/bin/bash
# The Windows side under Wine: the core and the Win32 registry back end cross-compiled with
# mingw-w64, their tests run as Windows programs, and the two registry back ends checked against
# each other over one Wine prefix: what the Win32 one writes through Wine, the Wine prefix one
# reads from user.reg on this system, and the other way round.
#
#   tests/interop/windows.sh [host build folder]
#
# The host build folder holds a Linux build whose registry_tests it uses (built when missing);
# without one, a core-only build in build-windows-host. The Windows build is build-windows.
# Prints "skipped" and succeeds where the cross compiler, Wine or GoogleTest's sources are
# missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

compiler=x86_64-w64-mingw32-g++-posix
gtest_source=${PELLAVO_GTEST_SOURCE:-/usr/src/googletest}
for tool in "$compiler" wine wineserver wineboot; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: the Windows build needs $tool"
        exit 0
    fi
done
if [ ! -f "$gtest_source/CMakeLists.txt" ]; then
    echo "skipped: the Windows build needs GoogleTest's sources in $gtest_source"
    exit 0
fi

jobs=$(nproc 2>/dev/null || echo 2)
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Both builds first: Wine starts while nothing else runs.
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLAVO_GTEST_SOURCE="$gtest_source" >/dev/null
cmake --build build-windows -j "$jobs" # the core, the registry back end and their tests
host=${1:-build-windows-host}
if [ ! -f "$host/CMakeCache.txt" ]; then
    cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLAVO_CORE_ONLY=ON >/dev/null
fi
cmake --build "$host" -j "$jobs" --target registry_tests
win_tests=build-windows/tests
host_registry=$host/tests/registry_tests

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-windows-XXXXXX")
# No Mono or Gecko installer is looked for: the tests need neither.
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wineserver -w

# Runs one disabled cross-check test with the root key given, and makes sure it ran and passed.
cross_check() { # runner (wine or empty), test binary, test name, root key
    local output
    output=$(PELLAVO_REGISTRY_ROOT=$4 ${1:+"$1"} "$2" --gtest_also_run_disabled_tests \
        --gtest_filter="RegistryCrossCheck.DISABLED_$3" 2>&1) || {
        echo "$output"
        fail "$3 below $4 by $2"
    }
    echo "$output" | grep -q '^\[  PASSED  \] 1 test\.' || {
        echo "$output"
        fail "$3 did not run"
    }
}

echo "== core tests (Windows build, under Wine)"
wine "$win_tests/core_tests.exe" || fail "core tests under Wine"
echo "== registry back end (Win32, under Wine)"
wine "$win_tests/registry_tests.exe" || fail "Win32 registry back end under Wine"

echo "== written through Wine, read from user.reg"
cross_check wine "$win_tests/registry_tests.exe" WriteEveryCase 'Software\Pellavo Cross\From Windows'
wineserver -w # the server saves the registry to user.reg as it ends
cross_check "" "$host_registry" CheckEveryCase 'Software\Pellavo Cross\From Windows'

echo "== written into user.reg, read through Wine"
cross_check "" "$host_registry" WriteEveryCase 'Software\Pellavo Cross\From Linux'
cross_check wine "$win_tests/registry_tests.exe" CheckEveryCase 'Software\Pellavo Cross\From Linux'
wineserver -w

echo "passed"
