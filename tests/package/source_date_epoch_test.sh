#!/usr/bin/env bash
# SOURCE_DATE_EPOCH as a build sees it: setting, changing and unsetting it
# repacks the image (whose directories then carry that time, or the time of
# packing), an unchanged value repacks nothing, and a value romweld refuses
# fails every build until it is mended. Checked for the documented Make rule
# (BUILDER "make": the variable from the environment and from make's command
# line) or for romweld_add_image of the installed CMake package under the
# CMake generator BUILDER.
#   source_date_epoch_test.sh BUILD_DIR PAGE BUILDER
set -euo pipefail
build=$1
page=$2
builder_given=$3
work=$(mktemp -d /tmp/romweld-epoch-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { printf 'SOURCE_DATE_EPOCH (%s): %s\n' "$builder" "$*" >&2; exit 1; }

builder=install
cmake --install "$build" --prefix "$work/prefix" >/dev/null
romweld="$work/prefix/bin/romweld"
romweld_ls="$work/prefix/bin/romweld-ls"
source "$(dirname "$0")/image_listing.sh"

# The root directory's time in the image.
root_time() { "$romweld_ls" "$image" | awk '$NF == "/" { print $4, $5 }'; }

# build [VAR=value]: builds with SOURCE_DATE_EPOCH as given ("unset" for
# none); the output is in $out. Set by each builder: run_build, pack_mark.
build() {
  if [ "$1" = unset ]; then
    out=$(unset SOURCE_DATE_EPOCH; run_build 2>&1)
  else
    out=$(SOURCE_DATE_EPOCH=$1 run_build 2>&1)
  fi
}
expect_packed() {
  build "$1" || fail "$2: build failed: $out"
  case $out in *"$pack_mark"*) ;; *) fail "$2: not repacked: $out" ;; esac
  "$romweld_ls" --check "$image" >/dev/null || fail "$2: the image does not pass --check"
}
expect_not_packed() {
  build "$1" || fail "$2: build failed: $out"
  case $out in *"$pack_mark"*) fail "$2: repacked: $out" ;; esac
}
expect_root_time() {
  local got
  got=$(root_time)
  [ "$got" = "$1" ] || fail "$2: root dated '$got', expected '$1'"
}

# The sequence every builder goes through.
check_builder() {
  expect_packed unset "first build"
  expect_not_packed unset "unset again"
  expect_packed 1700000000 "set"
  expect_root_time "2023-11-14 22:13:20" "set"
  expect_not_packed 1700000000 "the same value"
  expect_packed 1600000000 "changed"
  expect_root_time "2020-09-13 12:26:40" "changed"
  expect_not_packed 1600000000 "the same value"
  expect_packed unset "unset"
  [ "$(root_time)" != "2020-09-13 12:26:40" ] || fail "unset: still dated by the old value"
  expect_not_packed unset "unset again"
  # A value romweld refuses fails this build and the next, never taken as done.
  for attempt in 1 2; do
    if build soon; then fail "SOURCE_DATE_EPOCH=soon built (attempt $attempt): $out"; fi
    case $out in *"SOURCE_DATE_EPOCH: not a valid time."*) ;; *) fail "attempt $attempt did not pack: $out" ;; esac
  done
  expect_packed 1700000000 "mended"
  expect_root_time "2023-11-14 22:13:20" "mended"
  echo "SOURCE_DATE_EPOCH ($builder): ok"
}

make_assets() {
  mkdir -p "$1/assets/music"
  printf 'program' > "$1/game.gba"
  printf 'la la' > "$1/assets/music/title.bin"
}

# The documented Make rule, with the romweld under test.
if [ "$builder_given" = make ]; then
  builder="documented Make rule"
  game="$work/make game"
  make_assets "$game"
  doc_block "$page" make 'game_fs.gba:' | sed "s|^\tromweld |\t\"$romweld\" |" > "$game/Makefile"
  image="$game/game_fs.gba"
  run_build() { make -C "$game"; }
  pack_mark="-s game.gba"
  check_builder
  # The value may also come from make's own command line.
  builder="documented Make rule, value on make's command line"
  run_build() { make -C "$game" SOURCE_DATE_EPOCH=1500000000; }
  expect_packed unset "a value on the command line"
  expect_root_time "2017-07-14 02:40:00" "a value on the command line"
  expect_not_packed unset "the same value on the command line"
  exit 0
fi

generator=$builder_given
builder="romweld_add_image, $generator"
game="$work/cmake game $generator"
make_assets "$game"
cat > "$game/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(epoch_game NONE)
find_package(romweld REQUIRED)
romweld_add_image(OUTPUT game_fs.gba SYSTEM "${CMAKE_CURRENT_SOURCE_DIR}/game.gba" ROOT assets)
EOF
# Configured without the variable: what counts is the build's value.
(unset SOURCE_DATE_EPOCH; cmake -S "$game" -B "$game/build" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix") \
  >/dev/null
image="$game/build/game_fs.gba"
run_build() { cmake --build "$game/build"; }
pack_mark="Packing assets"
check_builder
