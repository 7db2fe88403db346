#!/usr/bin/env bash
# The README's quick start, as a newcomer runs it: its shell block, run in
# an empty directory with a stand-in program and the tools under test on
# PATH, must pack an image that passes --check and extracts to the assets
# it made, and the file its C snippet looks up must be in that image.
#   quick_start_test.sh README ROMWELD ROMWELD_LS
set -euo pipefail
readme=$1
romweld=$(realpath "$2")
romweld_ls=$(realpath "$3")
work=$(mktemp -d /tmp/romweld-quick-start-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { printf 'quick start: %s\n' "$*" >&2; exit 1; }

# block LANG: the first LANG code block of the README's "Quick start".
block() {
  sed -n '/^## Quick start/,/^## /p' "$readme" |
    awk -v lang="$1" '!done && $0 == "```" lang { on = 1; next } on && $0 == "```" { on = 0; done = 1 } on'
}
commands=$(block sh)
[ -n "$commands" ] || fail "no sh block in the README's Quick start"
looked_up=$(block c | sed -n 's/.*romweld_lookup([^,]*, *"\([^"]*\)".*/\1/p')
[ -n "$looked_up" ] || fail "the Quick start's C snippet looks up no path"

mkdir "$work/bin" "$work/game"
ln -s "$romweld" "$work/bin/romweld"
ln -s "$romweld_ls" "$work/bin/romweld-ls"
cd "$work/game"
printf 'program' > game.gba
PATH="$work/bin:$PATH" bash -euo pipefail -c "$commands" > "$work/output" 2>&1 ||
  fail "the commands failed:"$'\n'"$commands"$'\n'"$(cat "$work/output")"
image=$(grep -o -- '-o [^ ]*' <<<"$commands" | head -n 1 | cut -c4-)
[ -f "$image" ] || fail "no image '$image' after:"$'\n'"$commands"
root=$(grep -o '[^ ]*$' <<<"$(grep -- ' -o ' <<<"$commands" | sed 's/ *#.*//')")
"$romweld_ls" --check "$image" >/dev/null || fail "$image does not pass --check"
"$romweld_ls" --extract "$work/extracted" "$image" >/dev/null
diff -r "$root" "$work/extracted" || fail "$image does not hold what $root holds"
[ -f "$work/extracted/$looked_up" ] || fail "the C snippet looks up $looked_up, which the commands do not pack"
cmp -s game.gba <(head -c "$(stat -c %s game.gba)" "$image") || fail "$image does not start with the program"
echo "quick start: ok"
