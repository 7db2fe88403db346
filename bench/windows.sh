#!/usr/bin/env bash
# Packing under wine against the least a Windows program must do to read the
# same tree (bench/windows_walk.cpp: list each directory, open, read and
# close every file). Cross-builds both into build/windows-bench, generates
# FILES files of 1 KiB in 100 directories, and prints the median wall time
# of each over RUNS runs taken in turn (after one warm-up each), their ratio,
# and the wine server requests each makes per file (counted in one traced
# run each, less those of the same program on an empty tree).
#
#   bench/windows.sh [FILES [RUNS]]      (default 20000 files, 5 runs)
#
# ROMWELD_EXE names another romweld.exe to time instead (an older build, for
# a before-and-after comparison).
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-20000}
runs=${2:-5}
scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine wine64

out=build/windows-bench
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-toolchain.cmake -DCMAKE_BUILD_TYPE=Release \
  -DROMWELD_TESTS=OFF -DROMWELD_BENCH=ON -DROMWELD_MAN_TEXT=OFF >/dev/null
cmake --build "$out" -j "$(nproc)" --target romweld windows_walk >/dev/null

romweld_exe=${ROMWELD_EXE:-$out/romweld.exe}

# One wine server for the whole run, so that no run pays for starting one.
export WINEPREFIX="$PWD/$out/wine" WINEDEBUG=-all LC_ALL=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true
wine cmd /c exit >/dev/null 2>&1 || true

work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
mkdir -p "$work/empty"
head -c 4096 /dev/zero >"$work/system.gba"
python3 - "$work/tree" "$files" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
for d in range(100):
    os.makedirs(os.path.join(root, "d%d" % d), exist_ok=True)
for f in range(files):
    with open(os.path.join(root, "d%d" % (f % 100), "f%d" % f), "wb") as out:
        out.write(bytes((i * 131 + f) & 0xFF for i in range(1024)))
PY

romweld() { wine "$romweld_exe" -s "$work/system.gba" -o "$work/out.gba" "$1" >"$work/listing.txt"; }
walker() { wine "$out/windows_walk.exe" "$1" >/dev/null; }
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Requests the wine server traces while the command runs (the trace goes to
# standard error and is only counted). A server traces only when it starts
# with the trace asked for, so the command gets a server of its own.
requests() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  WINEDEBUG=+server "$@" 2>&1 >/dev/null | grep -cE '^[0-9a-f]{4}: [a-z_]+\( ' || true
  wineserver -w 2>/dev/null || true
  wineserver -p 2>/dev/null || true
}

romweld "$work/tree"
walker "$work/tree"
: >"$work/romweld.times"
: >"$work/walker.times"
for ((run = 0; run < runs; ++run)); do
  seconds romweld "$work/tree" >>"$work/romweld.times"
  seconds walker "$work/tree" >>"$work/walker.times"
done
romweld_median=$(median <"$work/romweld.times")
walker_median=$(median <"$work/walker.times")

per_file() { echo "scale=1; ($1 - $2) / $files" | bc; }
romweld_requests=$(per_file "$(requests romweld "$work/tree")" "$(requests romweld "$work/empty")")
walker_requests=$(per_file "$(requests walker "$work/tree")" "$(requests walker "$work/empty")")

echo "Packing $files files of 1 KiB in 100 directories under wine ($(wine --version)), median of $runs runs:"
printf '%-34s %10s %22s\n' program seconds "server requests/file"
printf '%-34s %10.2f %22s\n' "$(basename "$romweld_exe")" "$romweld_median" "$romweld_requests"
printf '%-34s %10.2f %22s\n' "windows_walk.exe (open and read)" "$walker_median" "$walker_requests"
echo "romweld / walker: $(echo "scale=2; $romweld_median / $walker_median" | bc)x"
