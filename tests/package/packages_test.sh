#!/usr/bin/env bash
# Makes the release packages from the release build with cpack, into a
# directory of their own, and checks what they hold: the .tar.gz unpacked
# and used (the tools run, the CMake package is found from wherever it lies),
# the .deb through dpkg-deb. A fresh host-only configuration (no ARM
# toolchain, emulator or benchmark library needed, nothing compiled) renders
# the manual pages as text, as the .zip carries them. The README and its
# docs pages are installed together, their links intact.
#   packages_test.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
source=$1
build=$2
version=$3
work=$(mktemp -d /tmp/romweld-packages-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "packages: $*" >&2; exit 1; }
# expect_listed LISTING PATH...: each path appears in the listing.
expect_listed() {
  local listing=$1 path
  shift
  for path in "$@"; do
    grep -qxF "$path" <<<"$listing" || fail "$path missing from the package; it holds:"$'\n'"$listing"
  done
}
expect_equal() {
  [ "$1" = "$2" ] || fail "$3: expected '$2', got '$1'"
}

# cpack's own install of the build tree, less the preinstall step that would
# first run the whole build again (the console example, built at every
# build, among it) while other tests use the tree. A .deb is staged with
# DESTDIR, below the package's own prefix.
cat > "$work/install.cmake" <<CMAKE
set(CMAKE_INSTALL_DO_STRIP 1)
if(NOT "\$ENV{DESTDIR}" STREQUAL "")
  set(CMAKE_INSTALL_PREFIX "\${CPACK_PACKAGING_INSTALL_PREFIX}")
elseif(NOT CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
  message(FATAL_ERROR "cpack gave no staging directory: \${CMAKE_INSTALL_PREFIX}")
endif()
include("$build/cmake_install.cmake")
CMAKE
packages=$work/packages
cpack --config "$build/CPackConfig.cmake" -G "TGZ;DEB" -B "$packages" -D CPACK_INSTALL_CMAKE_PROJECTS= \
  -D CPACK_INSTALL_SCRIPTS="$work/install.cmake" >/dev/null

# The .tar.gz: one top directory, everything below it.
top=romweld-$version-$(uname -s)
tarball=$packages/$top.tar.gz
[ -f "$tarball" ] || fail "no $tarball; made: $(ls "$packages"/*.* 2>/dev/null)"
expect_listed "$(tar -tzf "$tarball" | sed 's,/$,,')" \
  $top/bin/romweld $top/bin/romweld-ls \
  $top/include/romweld/romweld_fs.h $top/include/romweld/romweld_decode.h $top/include/romweld/image_format.h \
  $top/lib/cmake/romweld/romweldConfig.cmake $top/lib/cmake/romweld/romweldConfigVersion.cmake \
  $top/lib/cmake/romweld/romweldTargets.cmake $top/lib/cmake/romweld/romweldFunctions.cmake \
  $top/share/man/man1/romweld.1 $top/share/man/man1/romweld-ls.1 \
  $top/share/doc/romweld/LICENSE $top/share/doc/romweld/README.md \
  $top/share/doc/romweld/docs/build-integration.md $top/share/doc/romweld/docs/screenshot.png
# The documented Install section, run as written with the version filled in.
# Its first tar command names the one directory it makes and what that holds.
install_text=$(sed -n '/^## Install/,/^## /p' "$source/docs/build-integration.md" | sed "s/VERSION/$version/g")
line=$(grep -m 1 '^tar -xzf ' <<<"$install_text") || fail "no tar command in the documented Install section"
said_dir=$(sed -n 's,.*# makes \([^ ]*\)/ holding .*,\1,p' <<<"$line")
said_items=$(sed -n 's,.* holding ,,p' <<<"$line" | tr -d ' ' | tr ',' '\n' | sed 's,/$,,' | sort)
[ -n "$said_dir" ] && [ -n "$said_items" ] || fail "the documented tar line does not say what it makes: $line"
mkdir "$work/readme-unpack"
cp "$tarball" "$work/readme-unpack/"
(cd "$work/readme-unpack" && eval "${line%%#*}") || fail "the documented tar command failed: $line"
expect_equal "$(cd "$work/readme-unpack" && ls -A | grep -vxF "$top.tar.gz")" "$said_dir" "what the documented tar made"
expect_equal "$(ls -A "$work/readme-unpack/$said_dir" | sort)" "$said_items" "what the page says $said_dir holds"
# The second unpacks into an existing prefix.
into_prefix=$(grep -o 'tar -xzf [^`]*--strip-components[^`]*' <<<"$install_text") ||
  fail "no tar command into a prefix in the documented Install section"
mkdir -p "$work/home/.local/bin"
cp "$tarball" "$work/home/"
(cd "$work/home" && HOME="$work/home" eval "$into_prefix") || fail "the documented tar into a prefix failed: $into_prefix"
expect_equal "$("$work/home/.local/bin/romweld" --version)" "romweld $version" "romweld unpacked into a prefix"

mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
prefix=$work/unpacked/$top
expect_equal "$("$prefix/bin/romweld" --version)" "romweld $version" "packed romweld --version"
expect_equal "$("$prefix/bin/romweld-ls" --version)" "romweld-ls $version" "packed romweld-ls --version"
cmp "$source/LICENSE" "$prefix/share/doc/romweld/LICENSE" || fail "LICENSE differs"
diff -r "$source/docs" "$prefix/share/doc/romweld/docs" || fail "the installed docs pages differ from docs/"
bash "$(dirname "$0")/../docs/links_test.sh" "$prefix/share/doc/romweld" >/dev/null ||
  fail "the installed README or docs pages link to what the package lacks"
grep -q "^\.TH ROMWELD 1 .* \"romweld $version\"" "$prefix/share/man/man1/romweld.1" ||
  fail "romweld.1 does not carry version $version: $(head -1 "$prefix/share/man/man1/romweld.1")"
grep -q '^\.TH ROMWELD-LS 1 ' "$prefix/share/man/man1/romweld-ls.1" || fail "romweld-ls.1 is not its manual page"
# A game's build finds the unpacked package by its prefix alone: nothing in
# it points back at the build tree.
mkdir "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(consumer NONE)
find_package(romweld REQUIRED)
get_target_property(packer romweld::romweld LOCATION)
get_target_property(headers romweld::reader INTERFACE_INCLUDE_DIRECTORIES)
message(STATUS "found romweld ${romweld_VERSION} packer=${packer} headers=${headers}")
EOF
found=$(cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" | grep 'found romweld') ||
  fail "find_package(romweld) failed on the unpacked package"
expect_equal "$found" \
  "-- found romweld $version packer=$prefix/bin/romweld headers=$prefix/include/romweld" "the unpacked CMake package"
# The build tree is still there: no file of the package may name it.
leaks=$(grep -rlF "$(cd "$build" && pwd)" "$prefix/lib/cmake" || true)
[ -z "$leaks" ] || fail "the CMake package names the build tree: $leaks"

# The .deb: files under /usr, the version, and the libraries it needs.
if ! command -v dpkg-deb >/dev/null; then
  echo "packages: no dpkg-deb on this host, the .deb is not checked"
else
  deb=$packages/romweld_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || fail "no $deb; made: $(ls "$packages"/*.* 2>/dev/null)"
  expect_listed "$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's,/$,,')" \
    ./usr/bin/romweld ./usr/bin/romweld-ls \
    ./usr/include/romweld/romweld_fs.h ./usr/include/romweld/romweld_decode.h ./usr/include/romweld/image_format.h \
    ./usr/lib/cmake/romweld/romweldConfig.cmake ./usr/lib/cmake/romweld/romweldTargets.cmake \
    ./usr/share/man/man1/romweld.1 ./usr/share/man/man1/romweld-ls.1 \
    ./usr/share/doc/romweld/LICENSE ./usr/share/doc/romweld/README.md ./usr/share/doc/romweld/docs/usage.md
  expect_equal "$(dpkg-deb -f "$deb" Package Version | tr '\n' ' ')" "Package: romweld Version: $version " "deb control"
  if command -v dpkg-shlibdeps >/dev/null; then
    dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "deb Depends lacks libc6: $(dpkg-deb -f "$deb" Depends)"
  fi
  dpkg-deb -x "$deb" "$work/deb-root"
  expect_equal "$("$work/deb-root/usr/bin/romweld" --version)" "romweld $version" "deb romweld --version"
fi

# The manual pages as plain text, as the .zip carries them (the Windows
# stage's windows_zip test checks the .zip itself): rendered by a fresh
# host-only configuration with ROMWELD_MAN_TEXT.
if ! command -v groff >/dev/null; then
  echo "packages: no groff on this host, the text manual pages are not checked"
  echo "packages: ok"
  exit 0
fi
cmake -S "$source" -B "$work/host" -DCMAKE_BUILD_TYPE=Release -DROMWELD_TESTS=OFF -DROMWELD_EXAMPLE=OFF \
  -DROMWELD_BENCH=OFF -DROMWELD_MAN_TEXT=ON >/dev/null
cmake --build "$work/host" --target man_text >/dev/null
text=$work/host/man/romweld.txt
grep -qx 'OPTIONS' "$text" || fail "romweld.txt has no OPTIONS heading"
grep -q -- '--version' "$text" || fail "romweld.txt does not mention --version"
grep -q "romweld $version" "$text" || fail "romweld.txt does not carry version $version"
LC_ALL=C grep -q $'[\x08\x1b]\\|[^\x01-\x7e]' "$text" && fail "romweld.txt holds control or non-ASCII bytes"
echo "packages: ok"
