#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages a step needs and does not find:
# always the build's own (cmake, make, g++ and GoogleTest for the tests),
# plus the ones named on the command line. Says which packages it installs,
# or that all were present. Run as root it calls apt-get directly; otherwise
# through sudo, and only when something is missing.
#
#   scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=(cmake make g++ libgtest-dev "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: present: ${packages[*]}"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: not root and no sudo: install ${missing[*]} first" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
