#!/usr/bin/env bash
# The documented Make rule, taken from its page, when its romweld
# options change: a -z or -x word changed on make's command line or edited
# in the Makefile repacks the image (and an -x change makes the header
# again), the same words again repack nothing, and a -z change leaves the
# header alone. The image holds what the options say each time.
#   make_options_test.sh ROMWELD ROMWELD_LS PAGE
set -euo pipefail
romweld=$1
romweld_ls=$2
page=$3
work=$(mktemp -d /tmp/romweld-make-options-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { printf 'make options: %s\n' "$*" >&2; exit 1; }
source "$(dirname "$0")/image_listing.sh"

game="$work/game"
mkdir -p "$game/assets/gfx"
makefile=$(doc_block "$page" make 'game_fs.gba:') || true
[ -n "$makefile" ] || fail "no make block with game_fs.gba: in $page"
sed "s|^\tromweld |\t\"$romweld\" |" <<<"$makefile" > "$game/Makefile"
grep -q '^COMPRESS := ' "$game/Makefile" || fail "the documented rule has no COMPRESS variable"

printf 'program' > "$game/game.gba"
head -c 512 /dev/zero | tr '\0' 't' > "$game/assets/gfx/tiles.bin"
printf 'hello' > "$game/assets/text.txt"
printf 'layers' > "$game/assets/art.psd"
image="$game/game_fs.gba"

# make [ARGS...] in the project; the output is in $out.
run_make() { out=$(make -C "$game" "$@" 2>&1) || fail "make $*: failed: $out"; }
expect_packed() {
  local what=$1; shift
  run_make "$@"
  case $out in *"-s game.gba"*) ;; *) fail "$what: not repacked: $out" ;; esac
  "$romweld_ls" --check "$image" >/dev/null || fail "$what: the image does not pass --check"
}
expect_not_packed() {
  local what=$1; shift
  run_make "$@"
  case $out in *"-s game.gba"*) fail "$what: repacked: $out" ;; esac
}
# The header is made only when asked for (the program's objects need it).
expect_header_made() {
  local what=$1; shift
  run_make assets.h "$@"
  case $out in *" -n "*) ;; *) fail "$what: the header was not made again: $out" ;; esac
}
expect_header_not_made() {
  local what=$1; shift
  run_make assets.h "$@"
  case $out in *" -n "*) fail "$what: the header was made again: $out" ;; esac
}
# How a file is stored, from the listing: lz77, rle, or raw.
encoding_of() {
  "$romweld_ls" --json "$image" | tr '{' '\n' | grep -F "\"path\": \"$1\"" |
    sed 's/.*"encoding": "\([a-z0-9]*\)".*/\1/'
}
expect_encoding() {
  local got
  got=$(encoding_of "$1")
  [ "$got" = "$2" ] || fail "$3: $1 stored as '$got', expected '$2'"
}

expect_packed "first build"
expect_header_made "first build"
expect_encoding gfx/tiles.bin lz77 "first build"
expect_not_packed "no change"
expect_header_not_made "no change"

none="COMPRESS=-z 'none:**'"
expect_packed "COMPRESS on make's command line" "$none"
expect_encoding gfx/tiles.bin raw "COMPRESS on make's command line"
expect_not_packed "the same COMPRESS again" "$none"
expect_header_not_made "a COMPRESS change" "$none"
expect_packed "back to the Makefile's COMPRESS"
expect_encoding gfx/tiles.bin lz77 "back to the Makefile's COMPRESS"
expect_not_packed "no change"

# Edits to the Makefile's own words: a -z rule, then an -x pattern.
sed -i "s|^COMPRESS := .*|COMPRESS := -z 'rle:gfx/**'|" "$game/Makefile"
expect_packed "an edited -z rule"
expect_encoding gfx/tiles.bin rle "an edited -z rule"
expect_not_packed "no change"
[ -z "$(encoding_of art.psd)" ] || fail "art.psd packed although -x leaves it out"
grep -q 'ROMWELD_PATH_ART_PSD' "$game/assets.h" && fail "the header names art.psd, which -x leaves out"
sed -i "s|^EXCLUDE := .*|EXCLUDE := -x '**/.DS_Store'|" "$game/Makefile"
expect_packed "an edited -x pattern"
expect_encoding art.psd raw "an edited -x pattern"
expect_header_made "an edited -x pattern"
grep -q 'ROMWELD_PATH_ART_PSD' "$game/assets.h" || fail "the header does not name art.psd, now packed"
expect_not_packed "no change"
expect_header_not_made "no change"
echo "make options: ok"
