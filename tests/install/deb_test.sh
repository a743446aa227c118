#!/usr/bin/env bash
# The Debian package that "cpack -G DEB" writes in the build folder:
#   deb_test.sh <cpack> <build folder> <SONAME loaded at run time>...
# Named kaltex_<the program's version>_<architecture>.deb; its Depends name
# the package of every library the program needs (those it is linked with,
# read from the program, and those it loads by SONAME, which it must hold);
# it holds exactly the program, the manual and the completion under /usr,
# and the program in it runs.  Skipped (77) where dpkg is missing.
set -uo pipefail
cpack=$1
build=$2
shift 2
loaded=("$@")
for tool in dpkg dpkg-deb dpkg-query readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && "$cpack" -G DEB -B "$work/out") >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
version=$("$build/kaltex" -Version | sed -n 's/^kaltex //p')
deb="$work/out/kaltex_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { fail "no $deb: $(ls "$work/out")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kaltex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the program says $version"
[ -n "$(field Section)" ] || fail "no Section"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ "$(field Description | wc -l)" -ge 2 ] || fail "Description without a long part: $(field Description)"

# The package names of Depends, versions dropped.
depends=" $(field Depends | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/ //g' | tr '\n' ' ') "
dpkg-deb -x "$deb" "$work/root"
program="$work/root/usr/bin/kaltex"
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "no NEEDED entry read from $program"
for soname in $needed "${loaded[@]}"; do
  if ! grep -qaF "$soname" "$program"; then fail "$program does not name $soname"; continue; fi
  # The packages holding a file of that name (libc6 and libc6-i386 both
  # hold a libm.so.6): one of them is depended on.
  owners=$(dpkg-query -S "*/$soname" 2>/dev/null | sed -n "s|^\([^:]*\)\(:[^:]*\)\{0,1\}: .*/$soname\$|\1|p")
  if [ -z "$owners" ]; then fail "no installed package holds $soname"; continue; fi
  found=
  for owner in $owners; do [[ $depends == *" $owner "* ]] && found=$owner; done
  [ -n "$found" ] || fail "Depends [$depends] lacks the package of $soname ($(echo $owners))"
done

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | LC_ALL=C sort | tr '\n' ' ')
want="./usr/bin/kaltex ./usr/share/bash-completion/completions/kaltex ./usr/share/man/man1/kaltex.1 "
[ "$files" = "$want" ] || fail "the package holds [$files], want [$want]"
[ "$("$program" -Version)" = "kaltex $version" ] || fail "the packaged program does not run"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package: $(basename "$deb"), Depends: $(field Depends)"
