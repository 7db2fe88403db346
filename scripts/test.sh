#!/usr/bin/env bash
# Builds everything and runs every test: once as a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once cross-built for
# Windows and run under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh gcc-arm-none-eabi binutils-arm-none-eabi libmgba-dev libpng-dev dpkg-dev groff-base ninja-build \
  g++-mingw-w64-x86-64-posix wine wine64

jobs=$(nproc)
for variant in release sanitize; do
  sanitize=OFF
  [ "$variant" = sanitize ] && sanitize=ON
  echo "== $variant build"
  cmake -S . -B "build/$variant" -DROMWELD_SANITIZE=$sanitize -DROMWELD_TESTS=ON >/dev/null
  cmake --build "build/$variant" -j "$jobs"
  echo "== $variant tests"
  ctest --test-dir "build/$variant" --output-on-failure -j "$jobs"
done

echo "== windows build, tests under wine, comparison with the native build"
scripts/build-windows.sh build/release

echo "== reader fuzzing"
scripts/fuzz.sh 60
