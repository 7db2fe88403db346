#!/usr/bin/env bash
# Makes the Windows .zip from a Windows build into a temporary directory and
# checks what it holds: the two programs, the reader headers, the CMake
# package, LICENSE, README and its docs pages at the top, the manual pages as text in doc/
# and no roff pages; the unpacked programs print the version (run through
# the emulator, when there is one).
#   windows_zip_test.sh CMAKE CPACK BUILD_DIR VERSION [EMULATOR]
set -euo pipefail
cmake=$1
cpack=$2
build=$3
version=$4
emulator=${5:-}
work=$(mktemp -d /tmp/romweld-zip-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "windows zip: $*" >&2; exit 1; }

"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$work" >/dev/null
top=romweld-$version-win64
zip=$work/$top.zip
[ -f "$zip" ] || fail "no $zip; made: $(ls "$work")"
listing=$(cd "$work" && "$cmake" -E tar tf "$zip" | sed 's,/$,,')
for path in bin/romweld.exe bin/romweld-ls.exe include/romweld/romweld_fs.h include/romweld/romweld_decode.h include/romweld/image_format.h \
            lib/cmake/romweld/romweldConfig.cmake lib/cmake/romweld/romweldTargets.cmake \
            LICENSE README.md docs/usage.md docs/screenshot.png doc/romweld.txt doc/romweld-ls.txt; do
  grep -qxF "$top/$path" <<<"$listing" || fail "$path missing; the .zip holds:"$'\n'"$listing"
done
grep -q '\.1$' <<<"$listing" && fail "roff manual pages in the .zip:"$'\n'"$(grep '\.1$' <<<"$listing")"

(cd "$work" && "$cmake" -E tar xf "$zip")
grep -qx 'OPTIONS' "$work/$top/doc/romweld.txt" || fail "doc/romweld.txt is not the rendered manual page"
grep -q -- '--version' "$work/$top/doc/romweld.txt" || fail "doc/romweld.txt lacks --version"
if [ -n "$emulator" ]; then
  for program in romweld romweld-ls; do
    # The console's text mode ends the line with CR LF.
    got=$("$emulator" "$work/$top/bin/$program.exe" --version | tr -d '\r')
    [ "$got" = "$program $version" ] || fail "$program.exe --version printed '$got'"
  done
fi
echo "windows zip: ok"
