#!/usr/bin/env bash
# The Windows build against the native one on the same tree and the same
# SOURCE_DATE_EPOCH: romweld.exe (under wine) must write exactly the native
# image bytes and listing, also when it rebuilds over its own earlier output
# inside the tree; romweld-ls.exe must list and check both images exactly as
# romweld-ls does, and extract the same bytes and times; and bad input must
# get the same one-line messages.
#
#   byte_identity.sh NATIVE_DIR WINDOWS_DIR
set -euo pipefail
export LC_ALL=C.UTF-8
native=$1
windows=$2
work=$(mktemp -d "$windows/identity-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Text the Windows tools print ends lines with CR LF; the native tools' with
# LF. Nothing else may differ.
unix_lines() { tr -d '\r'; }

# The same command through both builds; stdout, stderr and status must
# match. A third argument "paths" lets the separator in stderr differ.
same_output() {
  local what=$1 separators=${2:-} native_status=0 windows_status=0
  shift 2
  "$native/$1" "${@:2}" >native.out 2>native.err || native_status=$?
  wine "$windows/$1.exe" "${@:2}" >windows.raw 2>windows.rawerr || windows_status=$?
  unix_lines <windows.raw >windows.out
  if [ "$separators" = paths ]; then
    unix_lines <windows.rawerr | tr '\\' / >windows.err
  else
    unix_lines <windows.rawerr >windows.err
  fi
  [ "$native_status" = "$windows_status" ] || fail "$what: status $native_status natively, $windows_status on Windows"
  cmp -s native.out windows.out || { fail "$what: standard output differs"; diff native.out windows.out >&2 || true; }
  cmp -s native.err windows.err || { fail "$what: standard error differs"; diff native.err windows.err >&2 || true; }
}

# A tree with what a Windows host gets wrong most easily: names beyond
# ASCII (two, three and four UTF-8 bytes, so a surrogate pair in UTF-16),
# bytes a text-mode stream changes (CR LF, a lone LF, Ctrl-Z, NUL), times
# before 1970, past 2038 and later than SOURCE_DATE_EPOCH, names whose byte
# order differs from their case-insensitive order, an empty file and an
# empty directory, and a file larger than the copy buffers.
mkdir -p tree/sub/deeper tree/empty tree/"日本語" tree/$'caf\xc3\xa9'
printf 'line one\r\nline two\n\x1a\r\nafter ctrl-z\0\r' >tree/crlf-ctrl-z.txt
printf '\x1a' >tree/only-ctrl-z
: >tree/empty-file
printf 'moon' >tree/sub/apollo
printf 'old' >tree/sub/deeper/1901
printf 'far' >tree/far-future
printf 'new' >tree/newer-than-epoch
printf '\xc3\xbc' >tree/"日本語"/"ü.txt"
printf 'smile' >tree/"emoji 😀.bin"
printf 'B' >tree/B
printf 'a' >tree/a
printf '_' >tree/_
printf 'hidden' >tree/.hidden
head -c 200000 /dev/urandom >tree/sub/random.bin
# Tile rows and runs that both compressed formats shorten.
for i in $(seq 600); do printf '\000\000\021%d\000\000\000\000rows%d' $((i % 7)) $((i % 13)); done >tree/sub/tiles.bin
touch -d '1969-07-20 20:17:40 UTC' tree/sub/apollo
touch -d '1901-12-14 00:00:00 UTC' tree/sub/deeper/1901
touch -d '2100-01-01 00:00:00 UTC' tree/far-future
touch -d '2030-01-01 00:00:00 UTC' tree/newer-than-epoch
touch -d '1999-12-31 23:59:59 UTC' tree/crlf-ctrl-z.txt
head -c 1000 /dev/urandom >system.gba
export SOURCE_DATE_EPOCH=1700000000

same_output "packing" "" romweld -s system.gba -o native.gba tree
mv native.out listing.native
"$native/romweld" -s system.gba -o native.gba tree >/dev/null || fail "romweld failed on the tree"
wine "$windows/romweld.exe" -s system.gba -o windows.gba tree >/dev/null || fail "romweld.exe failed on the tree"
cmp native.gba windows.gba || fail "romweld.exe wrote other bytes than romweld"
grep -q 'emoji 😀.bin' listing.native || fail "the listing lacks the four-byte UTF-8 name"

# Compressed files: the encoders have no host code, so both builds must
# write the same streams, and romweld-ls.exe must decode them.
rules=(-z 'lz77:sub/**' -z 'rle:*.txt' -z 'auto:**')
"$native/romweld" "${rules[@]}" -s system.gba -o z-native.gba tree >/dev/null || fail "romweld -z failed on the tree"
wine "$windows/romweld.exe" "${rules[@]}" -s system.gba -o z-windows.gba tree >/dev/null || fail "romweld.exe -z failed"
cmp z-native.gba z-windows.gba || fail "romweld.exe wrote other compressed streams than romweld"
"$native/romweld-ls" z-native.gba | grep -q '^- lz77 .* sub/tiles.bin$' || fail "-z left sub/tiles.bin uncompressed"
wine "$windows/romweld-ls.exe" -x z-out z-windows.gba || fail "romweld-ls.exe failed to extract compressed files"
diff -r tree z-out >&2 || fail "romweld-ls.exe extracted other contents from compressed files"

# Rebuilding over an existing output inside the tree: it is skipped both
# times, and the second image equals the first.
for build in native windows; do
  if [ $build = native ]; then run=("$native/romweld"); else run=(wine "$windows/romweld.exe"); fi
  "${run[@]}" -s system.gba -o tree/inside.gba tree >/dev/null || fail "$build: the first build with the output inside the tree failed"
  cp tree/inside.gba first.gba
  "${run[@]}" -s system.gba -o tree/inside.gba tree >/dev/null || fail "$build: the rebuild over the output inside the tree failed"
  cmp -s first.gba tree/inside.gba || fail "$build: a rebuild over the output inside the tree differs"
  mv tree/inside.gba inside-$build.gba
done
cmp -s inside-native.gba inside-windows.gba || fail "rebuilds inside the tree differ between builds"
cmp -s inside-native.gba native.gba || fail "the output inside the tree was packed"

# Names the Win32 path rules would turn into a device or trim: opened by name
# relative to their directory, they pack as they are.
mkdir -p win32-names
printf 1 >win32-names/aux
printf 2 >win32-names/con.txt
printf 3 >win32-names/trailing.
printf 4 >'win32-names/trailing space '
"$native/romweld" -s system.gba -o win32-native.gba win32-names >win32-native.out || fail "romweld failed on win32-names"
wine "$windows/romweld.exe" -s system.gba -o win32-windows.gba win32-names >win32-windows.raw ||
  fail "romweld.exe failed on win32-names"
unix_lines <win32-windows.raw >win32-windows.out
cmp -s win32-native.gba win32-windows.gba || fail "names that Win32 would rewrite packed differently"
cmp -s win32-native.out win32-windows.out || fail "names that Win32 would rewrite listed differently"

# Names that are not UTF-8 on the Unix side reach a Windows program as
# U+FFFD (on NTFS the like is a name with a lone surrogate, which has no
# UTF-8 form): two of them would become one stored name and one file's
# contents would be lost, so romweld.exe refuses their directory, naming it.
# The native build packs their bytes as they are.
mkdir -p not-unicode/inner
printf 1 >not-unicode/inner/$'a\xff'
printf 2 >not-unicode/inner/$'a\xfe'
status=0
wine "$windows/romweld.exe" -s system.gba -o not-unicode.gba not-unicode >/dev/null 2>not-unicode.raw || status=$?
unix_lines <not-unicode.raw >not-unicode.err
[ "$status" = 1 ] || fail "two names that are not Unicode: status $status instead of 1"
[ "$(cat not-unicode.err)" = 'not-unicode\inner: holds a name that is not valid Unicode' ] ||
  fail "two names that are not Unicode: said \"$(cat not-unicode.err)\""
"$native/romweld" -s system.gba -o not-unicode.gba not-unicode >/dev/null || fail "romweld failed on names that are not UTF-8"

same_output "listing" "" romweld-ls native.gba
same_output "listing a subtree" "" romweld-ls native.gba "日本語"
same_output "json listing" "" romweld-ls --json native.gba
same_output "check" "" romweld-ls --check native.gba
wine "$windows/romweld-ls.exe" windows.gba >windows-own.raw || fail "romweld-ls.exe cannot list its own image"
unix_lines <windows-own.raw >windows-own.out
"$native/romweld-ls" windows.gba >native-own.out || fail "romweld-ls cannot list romweld.exe's image"
cmp -s native-own.out windows-own.out || fail "romweld-ls.exe lists its own image differently"

# Extraction: the same bytes (no line ends added) and the same times.
"$native/romweld-ls" -x out.native native.gba || fail "romweld-ls failed to extract"
wine "$windows/romweld-ls.exe" -x out.windows native.gba || fail "romweld-ls.exe failed to extract"
diff -r tree out.windows >&2 || fail "romweld-ls.exe extracted other contents"
(cd out.native && find . -mindepth 1 -printf '%p %s %T@\n' | sort) >times.native
(cd out.windows && find . -mindepth 1 -printf '%p %s %T@\n' | sort) >times.windows
cmp -s times.native times.windows || { fail "extracted sizes or times differ"; diff times.native times.windows >&2 || true; }

# Bad input: the same one-line messages (paths may use either separator).
printf 'x' >tree/"$(printf 'n%.0s' $(seq 240))"
same_output "name too long" paths romweld -s system.gba -o long.gba tree
rm tree/nnnn*
same_output "missing root" paths romweld -s system.gba -o o.gba "nowhere-é"
same_output "missing system image" paths romweld -s "absent-ü.gba" -o o.gba tree
same_output "output over the system image" paths romweld -s system.gba -o system.gba tree
same_output "root is a file" paths romweld -s system.gba -o o.gba system.gba
head -c 700 native.gba >truncated.gba
same_output "image that is not one" "" romweld-ls truncated.gba
same_output "check of a damaged image" "" romweld-ls --check truncated.gba
same_output "missing image" "" romweld-ls "nothing-ß.gba"

if [ "$failures" -ne 0 ]; then
  echo "$failures difference(s) between the Windows and the native build" >&2
  exit 1
fi
echo "romweld.exe and romweld-ls.exe match the native build"
