#!/usr/bin/env bash
# Cross-compiles romweld.exe and romweld-ls.exe for 64-bit Windows with
# mingw-w64 into build/windows/ (statically linked: no DLL to ship beside
# them), runs the test suite there under wine, checks that romweld.exe and
# romweld-ls.exe give the same bytes and the same output as the native
# build, and makes the .zip package.
#
#   scripts/build-windows.sh [NATIVE_BUILD_DIR]
#
# NATIVE_BUILD_DIR (default build/release) holds the native romweld and
# romweld-ls to compare with; they are built there when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine wine64 libgtest-dev groff-base

out=build/windows
native=${1:-build/release}
jobs=$(nproc)
started=$SECONDS

if [ ! -x "$native/romweld" ] || [ ! -x "$native/romweld-ls" ]; then
  echo "== native tools for comparison ($native)"
  CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja} cmake -S . -B "$native" >/dev/null
  cmake --build "$native" -j "$jobs" --target romweld romweld-ls
fi
native=$(cd "$native" && pwd)

# Wine keeps its state in the build directory, prints none of its own
# diagnostics, and asks for no optional components. One wine server serves
# the whole run: each test program then starts in a fraction of a second
# instead of seconds.
export WINEPREFIX="$PWD/$out/wine"
export WINEDEBUG=-all
# Wine converts names and arguments with the locale's character set.
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true  # or the one a run before left
trap 'wineserver -k 2>/dev/null || true' EXIT
# The first program makes the prefix and starts wine's own services; the
# tests then find both ready.
wine cmd /c exit >/dev/null 2>&1 || true

echo "== windows build"
CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja} cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-toolchain.cmake -DCMAKE_BUILD_TYPE=Release \
  -DROMWELD_TESTS=ON -DROMWELD_NATIVE_TOOLS="$native" >/dev/null
cmake --build "$out" -j "$jobs"

echo "== windows tests (wine)"
ctest --test-dir "$out" --output-on-failure -j "$jobs"

echo "== windows package"
(cd "$out" && cpack -G ZIP >/dev/null && ls "$PWD"/romweld-*.zip)

echo "== windows build and tests took $((SECONDS - started)) s"
