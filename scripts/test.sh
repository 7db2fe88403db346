#!/usr/bin/env bash
# Builds everything and runs every test: once as a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once cross-built for
# Windows and run under wine, and the reader fuzzer for half a minute on
# every core.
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
# New build trees use Ninja, which starts the next step sooner than Make's
# recursive makefiles (a tenth off the release build on two cores); a tree
# configured before keeps its generator, and $CMAKE_GENERATOR still wins.
# The tests themselves see the environment as it was.
generator=${CMAKE_GENERATOR:-Ninja}
started=$SECONDS
# Each stage says how long it took.
stage() {
  [ -z "${stage_name:-}" ] || echo "== $stage_name took $((SECONDS - stage_started)) s"
  stage_name=$1
  stage_started=$SECONDS
  [ -z "$1" ] || echo "== $1"
}

# The release build runs every test. The sanitizer build runs the tests of
# romweld's host code: not those of build rules, packages and documents
# (label buildsystem), which test scripts and rules rather than machine code,
# nor the console's (the example program and the decode harness are ARM code
# in the emulator, which the sanitizers do not see), and builds no benchmark,
# which no test there runs.
for variant in release sanitize; do
  options=(-DROMWELD_SANITIZE=OFF)
  skip=()
  if [ "$variant" = sanitize ]; then
    options=(-DROMWELD_SANITIZE=ON -DROMWELD_BENCH=OFF -DROMWELD_EXAMPLE=OFF)
    skip=(-LE buildsystem)
  fi
  stage "$variant build"
  CMAKE_GENERATOR=$generator cmake -S . -B "build/$variant" "${options[@]}" -DROMWELD_TESTS=ON >/dev/null
  cmake --build "build/$variant" -j "$jobs"
  stage "$variant tests"
  ctest --test-dir "build/$variant" --output-on-failure -j "$jobs" "${skip[@]}"
done

stage "windows build, tests under wine, comparison with the native build"
scripts/build-windows.sh build/release

stage "reader fuzzing"
scripts/fuzz.sh 30
stage ""
echo "== all stages took $((SECONDS - started)) s"
