#!/usr/bin/env bash
# Runs the documented Make rule, taken from its page, with GNU Make on
# a tiny game project: changes behind a linked directory, added and removed
# files repack; asset names that mean something to Make run nothing and are
# never missed; a failed pack leaves no image, so the next make packs again
# instead of calling a broken image up to date; once the tree is fixed the
# image is complete and valid. Then the command-line mistakes a project can
# make: packing onto the packed image, an option after the root.
#   make_rule_test.sh ROMWELD ROMWELD_LS PAGE
set -euo pipefail
romweld=$1
romweld_ls=$2
page=$3
work=$(mktemp -d /tmp/romweld-make-XXXXXX)
trap 'rm -rf "$work"' EXIT
game="$work/my game"   # a space in every path

fail() { printf 'make rule: %s\n' "$*" >&2; exit 1; }

# The rule is the first make block of the page's "Use it in your game"
# section, with the romweld under test in place of the installed one.
mkdir -p "$game/assets" "$game/shared_sfx"
sed -n '/^## Use it in your game/,/^## /p' "$page" |
  awk '!done && /^```make$/ {on = 1; next} on && /^```$/ {on = 0; done = 1} on' |
  sed "s|^\tromweld |\t\"$romweld\" |" > "$game/Makefile"
grep -q '^\.DELETE_ON_ERROR:' "$game/Makefile" || fail "no .DELETE_ON_ERROR in the documented rule"
grep -q '^-include game_fs.gba.d' "$game/Makefile" || fail "the documented rule does not include its depfile"

printf 'program' > "$game/game.gba"
printf 'hello' > "$game/assets/a b.txt"
printf 'boom' > "$game/shared_sfx/boom.wav"
ln -s ../shared_sfx "$game/assets/sfx"

image="$game/game_fs.gba"
source "$(dirname "$0")/image_listing.sh"
run_make() { make -C "$game" 2>&1; }
expect_packed() {
  local out
  out=$(run_make) || fail "make failed: $out"
  case $out in *"romweld"*) ;; *) fail "$1: not repacked: $out" ;; esac
}

expect_packed "first build"
expect_listing $'- 5 a b.txt\nd 16 sfx/\n- 4 sfx/boom.wav'
out=$(run_make)
case $out in *"-s game.gba"*) fail "a build with no change packed again: $out" ;; esac

tick; printf 'boom, louder' > "$game/shared_sfx/boom.wav"
expect_packed "a change behind a linked directory"
expect_listing $'- 5 a b.txt\nd 16 sfx/\n- 12 sfx/boom.wav'
tick; printf 'zap' > "$game/shared_sfx/zap.wav"
expect_packed "a file added behind a linked directory"
expect_listing $'- 5 a b.txt\nd 32 sfx/\n- 12 sfx/boom.wav\n- 3 sfx/zap.wav'
tick; rm "$game/shared_sfx/boom.wav"
expect_packed "a removed file"
expect_listing $'- 5 a b.txt\nd 16 sfx/\n- 3 sfx/zap.wav'
tick; printf 'program v2' > "$game/game.gba"
expect_packed "a changed program"

# Names Make would read as Make code, glob or split: none runs a command or
# breaks the build, and every edit repacks.
build() { local out; out=$(run_make) || fail "$1: make failed: $out"; }
source "$(dirname "$0")/hostile_names.sh"
expect_hostile_names_followed "$game/assets" "$work"

# Each name alone: one project holding the documented rule twice for each name
# (as a file, as a directory), packing the image fs_I.gba from the tree
# assets_I (its file names so renamed), all made by one make.
names_game="$work/names game"
mkdir -p "$names_game"
cp "$game/game.gba" "$names_game/"
make_slot_roots "$names_game/assets_" "${#hostile_names[@]}"
perl -e 'my $rule = do { local $/; <STDIN> };
  print "slots:", (map { " fs_$_.gba" } 0 .. $ARGV[0] - 1), "\n";
  for my $i (0 .. $ARGV[0] - 1) {
    (my $copy = $rule) =~ s/\bgame_fs\.gba/fs_$i.gba/g;
    $copy =~ s/\bassets\b/assets_$i/g;
    print $copy;
  }' "${#slot_roots[@]}" < "$game/Makefile" > "$names_game/Makefile"
build_slots() { local out; out=$(make -j2 -C "$names_game" slots 2>&1) || fail "$1: make failed: $out"; }
# The images make -n would repack. The stamps an image depends on besides
# the program (its options and SOURCE_DATE_EPOCH), which make remakes at
# every run, are taken as they are: make -n would take them as changed.
stamps=()
while read -r stamp; do stamps+=(-o "$stamp"); done < <(
  sed -n 's/^fs_[0-9]*\.gba *: *//p' "$names_game/Makefile" | tr ' ' '\n' | grep -v -x -e game.gba -e '')
stale_slots() {
  local out
  out=$(make -n "${stamps[@]}" -C "$names_game" slots 2>&1) || fail "make -n failed: $out"
  grep -o ' -o fs_[0-9]*\.gba ' <<<"$out" | tr -dc '0-9\n' || true
}
expect_names_alone_followed "$work" "${hostile_names[@]}"

# Failed packs: each leaves no image, so make tries again rather than calling
# it up to date; once the tree is fixed the image is valid again.
breaks=(
  "truncate -s 33M '$game/assets/huge.bin'"            # over 32 MiB: No space.
  "ln -s nowhere '$game/assets/dangling'"             # an asset that cannot be read
)
fixes=(
  "rm '$game/assets/huge.bin'"
  "rm '$game/assets/dangling'"
)
for i in "${!breaks[@]}"; do
  tick; eval "${breaks[$i]}"
  for attempt in 1 2; do
    if out=$(run_make); then fail "a broken tree packed (attempt $attempt): $out"; fi
    case $out in *"-s game.gba"*) ;; *) fail "a failed image was called up to date: $out" ;; esac
    [ ! -e "$game/game_fs.gba" ] || fail "a failed pack left an image behind"
  done
  tick; eval "${fixes[$i]}"
  expect_packed "the fixed tree"
  expect_listing $'- 5 a b.txt\nd 16 sfx/\n- 3 sfx/zap.wav'
done

# The project's other mistakes from the command line: -s and -o swapped
# would pack onto the packed image and overwrite the program; an option after
# the root would be dropped. Both stop before writing anything.
cp "$game/game.gba" "$work/program.copy"
if "$romweld" -s "$game/game_fs.gba" -o "$game/game.gba" "$game/assets" >/dev/null 2>"$work/err"; then
  fail "packing onto a packed image succeeded"
fi
grep -qF "game_fs.gba: already holds a file system." "$work/err" || fail "swapped -s and -o: $(cat "$work/err")"
cmp -s "$game/game.gba" "$work/program.copy" || fail "swapped -s and -o overwrote the program"
if (cd "$game" && "$romweld" -s game.gba assets -o mine.gba >/dev/null 2>&1); then
  fail "an option after the root was accepted"
fi
[ ! -e "$game/mine.gba" ] && [ ! -e "$game/output.gba" ] || fail "an option after the root wrote an image"
# A release step pads the image: it still checks, and packs no second time.
cp "$game/game_fs.gba" "$work/padded.gba"
truncate -s 64K "$work/padded.gba"
"$romweld_ls" --check "$work/padded.gba" >/dev/null || fail "a padded image fails --check"
if "$romweld" -s "$work/padded.gba" -o "$work/twice.gba" "$game/assets" >/dev/null 2>&1; then
  fail "packing onto a padded packed image succeeded"
fi
echo "make rule: ok"
