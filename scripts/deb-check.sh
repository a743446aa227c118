#!/usr/bin/env bash
# Makes the Debian package from the build folder (default: build), installs
# it with apt-get as a user would, checks that kaltex runs from PATH, that
# man finds its page and that the bash completion is in place, then removes
# it and checks that nothing of it is left.  As root, on a machine where no
# kaltex package is installed (it is never replaced or removed here).
#
#   bash scripts/deb-check.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ "$(id -u)" -ne 0 ]; then
  echo "deb-check: run as root (it installs and removes the package)" >&2
  exit 2
fi
if dpkg-query -W -f='${Status}' kaltex 2>/dev/null | grep -q "installed"; then
  echo "deb-check: a kaltex package is installed already; left alone" >&2
  exit 2
fi

(cd "$build" && cpack -G DEB >/dev/null)
version=$("$build/kaltex" -Version | sed -n 's/^kaltex //p')
deb="$build/kaltex_${version}_$(dpkg --print-architecture).deb"
echo "== $deb: $(dpkg-deb -f "$deb" Depends)"

export DEBIAN_FRONTEND=noninteractive
remove() { apt-get remove -y -qq kaltex </dev/null >/dev/null 2>&1 || true; }
trap remove EXIT
apt-get install -y -qq -o Dpkg::Use-Pty=0 "./$deb" </dev/null >/dev/null
files=$(dpkg -L kaltex)

failures=0
check() {  # check <what> <command...>
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
check "kaltex --version from PATH says kaltex $version" \
  bash -c "[ \"\$(cd / && env -i PATH=/usr/bin:/bin kaltex --version)\" = 'kaltex $version' ]"
check "man kaltex finds /usr/share/man/man1/kaltex.1" \
  bash -c '[ "$(man -w kaltex)" = /usr/share/man/man1/kaltex.1 ] && MANPAGER=cat man kaltex | grep -q "^NAME"'
check "the completion completes -PALe to -PALette" \
  bash -c 'source /usr/share/bash-completion/completions/kaltex && COMP_WORDS=(kaltex -PALe) COMP_CWORD=1 && _kaltex && [ "${COMPREPLY[*]}" = -PALette ]'

apt-get remove -y -qq -o Dpkg::Use-Pty=0 kaltex </dev/null >/dev/null
trap - EXIT
check "apt-get remove kaltex: no package left" bash -c '! dpkg-query -W -f="\${Status}" kaltex 2>/dev/null | grep -q installed'
left=""
for file in $files; do
  [ -f "$file" ] && left+=" $file"
done
check "apt-get remove kaltex: none of its files left${left:+ (left:$left)}" test -z "$left"
[ "$failures" -eq 0 ]
