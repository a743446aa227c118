#!/usr/bin/env bash
# Installs the Debian packages kaltex needs that are missing, with apt-get:
# directly as root, through sudo otherwise.  Nothing is asked (apt-get -y);
# sudo asks for a password only on a terminal.  When neither works, one line
# names the packages to install, and the exit code is 1.
#
#   bash scripts/install-deps.sh           what the program needs to build and run
#   bash scripts/install-deps.sh --tests   that, and what the tests and benchmarks need
set -euo pipefail

program=(cmake g++ make libfreeimage-dev libjpeg-dev libpng-dev nlohmann-json3-dev libzip-dev)
# GoogleTest, the map compiler's JSON reader (the tests read sidecars as it
# does), Google Benchmark, strace (system calls counted by a test).
tests=(libgtest-dev libjsoncpp-dev libbenchmark-dev strace)

packages=("${program[@]}")
case "${1:-}" in
  "") ;;
  --tests) packages+=("${tests[@]}") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "Not a Debian system: install these (or what your system calls them) if missing: ${packages[*]}" >&2
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# How apt-get is run: as root, or through sudo (without a password, or with
# one typed on the terminal).
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
elif command -v sudo >/dev/null && [ -t 0 ] && sudo -v; then
  as_root=(sudo)
else
  echo "Missing Debian packages; as root, run: apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "Installing ${missing[*]}" >&2
# A failed update (no network, a mirror down) still leaves the lists there
# are; the install says what it cannot find.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null || true
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends \
  "${missing[@]}" </dev/null
