#!/usr/bin/env bash
# find_package(romweld) in a cross build whose toolchain file looks for
# packages only below its root path (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY),
# as GBA toolchain files do. The project takes the documented find_package
# call; romweld must be found through CMAKE_PREFIX_PATH, through the romweld
# on PATH, and (for a plain find_package) through romweld_DIR, and the game
# then compiles against the reader and packs its image. A plain
# find_package with CMAKE_PREFIX_PATH must fail: that is the trap the page
# warns of, and shows that the toolchain file here sets it; so must the
# documented call with neither a prefix nor romweld on PATH.
#   cross_toolchain_test.sh BUILD_DIR PAGE
set -euo pipefail
build=$1
page=$2
work=$(mktemp -d /tmp/romweld-cross-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { printf 'cross toolchain (%s): %s\n' "$case_name" "$*" >&2; exit 1; }
source "$(dirname "$0")/image_listing.sh"

case_name=install
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
romweld_ls="$prefix/bin/romweld-ls"

find_call=$(doc_block "$page" cmake 'find_package(romweld' | grep -o 'find_package(romweld[^)]*)' | head -n 1)
[ -n "$find_call" ] || fail "no find_package(romweld ...) in $page"
case $find_call in *NO_CMAKE_FIND_ROOT_PATH*) ;; *) fail "the documented call does not name romweld a host tool: $find_call" ;; esac

# A toolchain file of the usual kind: target libraries and packages only
# below the sysroot, programs from the host. The host C compiler stands in
# for the cross compiler.
mkdir -p "$work/sysroot/usr/lib"
cat > "$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER cc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH "$work/sysroot")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# game FIND_CALL: a game project using the given find_package call.
make_game() {
  game="$work/game-$case_name"
  mkdir -p "$game/assets"
  printf 'program' > "$game/game.gba"
  printf 'la la' > "$game/assets/title.bin"
  cat > "$game/main.c" <<'EOF'
#include "romweld_fs.h"
int mounted(const void* program_end) {
    romweld_fs fs;
    return romweld_mount_after(&fs, program_end) == ROMWELD_OK;
}
EOF
  cat > "$game/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(cross_game C)
$1
add_library(game STATIC main.c)
target_link_libraries(game PRIVATE romweld::reader)
romweld_add_image(OUTPUT game_fs.gba SYSTEM "\${CMAKE_CURRENT_SOURCE_DIR}/game.gba" ROOT assets)
EOF
}

# expect_found FIND_CALL CMAKE_ARGS...: configures, builds and checks the image.
expect_found() {
  local call=$1
  shift
  make_game "$call"
  local out
  out=$(cmake -S "$game" -B "$game/build" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" "$@" 2>&1) ||
    fail "configure failed: $out"
  out=$(cmake --build "$game/build" 2>&1) || fail "build failed: $out"
  image="$game/build/game_fs.gba"
  expect_listing '- 5 title.bin'
  echo "cross toolchain ($case_name): ok"
}

case_name="the documented call, CMAKE_PREFIX_PATH"
expect_found "$find_call" -DCMAKE_PREFIX_PATH="$prefix"
case_name="the documented call, romweld on PATH"
PATH="$prefix/bin:$PATH" expect_found "$find_call"
case_name="plain find_package, romweld_DIR"
expect_found "find_package(romweld REQUIRED)" -Dromweld_DIR="$prefix/lib/cmake/romweld"

# expect_not_found FIND_CALL CMAKE_ARGS...: the configure fails to find it.
expect_not_found() {
  local call=$1 out
  shift
  make_game "$call"
  if out=$(cmake -S "$game" -B "$game/build" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" "$@" 2>&1); then
    fail "found"
  fi
  case $out in *'"romweld"'*) ;; *) fail "failed for another reason: $out" ;; esac
}
# The toolchain file indeed looks only below its root path...
case_name="plain find_package, CMAKE_PREFIX_PATH"
expect_not_found "find_package(romweld REQUIRED)" -DCMAKE_PREFIX_PATH="$prefix"
# ...and the PATH case above found romweld through PATH, not by chance
# (unless this machine has a romweld installed on its PATH anyway).
case_name="the documented call, nothing to go by"
command -v romweld >/dev/null || expect_not_found "$find_call"
echo "cross toolchain: ok"
