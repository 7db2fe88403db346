#!/usr/bin/env bash
# Builds everything and runs every test: once as a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once cross-built for
# Windows and run under wine, and the reader fuzzer for a minute.
#
# Installs what is missing (scripts/install-deps.sh says which): the ARM
# cross compiler and libmgba for the console example and its emulator test,
# libpng for the check of the README's screenshot, dpkg-dev for the .deb
# package's dependencies, groff for the manual pages as text, Ninja for a
# game's build under that generator, mingw-w64 and wine for the Windows
# build, clang and its fuzzing runtime for the fuzzer.
# Run as root, or as a user with sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh gcc-arm-none-eabi binutils-arm-none-eabi libmgba-dev libpng-dev dpkg-dev groff-base \
  ninja-build g++-mingw-w64-x86-64-posix wine wine64 clang libclang-rt-dev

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
