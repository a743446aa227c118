#!/usr/bin/env bash
# What "cmake --install" puts where, at the build's own prefix and at
# another one:
#   install_test.sh <cmake> <build folder> <source folder>
# Exactly the program (stripped, the same program as the build's), the
# manual (the source's kaltex.1, which man finds under the prefix) and the
# bash completion (the build's, completing from where it is installed).
set -uo pipefail
cmake=$1
build=$2
source=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

default_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
readelf -S "$build/kaltex" | grep -q '\.symtab' || fail "the built program has no symbols to strip: nothing is checked"

# Each case: the --prefix given ("" for none) and where the files must land.
cases=("|$default_prefix" "/opt/kaltex-test|/opt/kaltex-test")
for entry in "${cases[@]}"; do
  prefix=${entry%%|*}
  expected=${entry#*|}
  root="$work/root${#prefix}"
  args=(--install "$build")
  [ -n "$prefix" ] && args+=(--prefix "$prefix")
  if ! DESTDIR="$root" "$cmake" "${args[@]}" >"$work/log" 2>&1; then
    fail "cmake ${args[*]}: $(cat "$work/log")"
    continue
  fi
  at="$root$expected"
  files=$(cd "$root" && find . -type f -o -type l | LC_ALL=C sort | tr '\n' ' ')
  want=".$expected/bin/kaltex .$expected/share/bash-completion/completions/kaltex .$expected/share/man/man1/kaltex.1 "
  [ "$files" = "$want" ] || fail "prefix '$prefix': installed [$files], want [$want]"

  program="$at/bin/kaltex"
  [ -x "$program" ] || { fail "prefix '$prefix': $program is not an executable"; continue; }
  if readelf -S "$program" | grep -q '\.symtab'; then fail "$program is not stripped"; fi
  [ "$("$program" -Version)" = "$("$build/kaltex" -Version)" ] || fail "$program -Version differs from the build's"

  cmp -s "$at/share/man/man1/kaltex.1" "$source/kaltex.1" || fail "the installed manual is not $source/kaltex.1"
  if command -v man >/dev/null; then
    found=$(MANPATH="$at/share/man" man -w kaltex 2>&1)
    [ "$found" = "$at/share/man/man1/kaltex.1" ] || fail "man -w kaltex under $at/share/man: $found"
    MANPATH="$at/share/man" MANPAGER=cat MANWIDTH=80 man kaltex 2>/dev/null | grep -q '^NAME' ||
      fail "man kaltex shows no NAME section"
  fi

  completion="$at/share/bash-completion/completions/kaltex"
  cmp -s "$completion" "$build/completion/kaltex" || fail "the installed completion is not the build's"
  reply=$(bash -c 'source "$1"; COMP_WORDS=(kaltex -pale); COMP_CWORD=1; _kaltex; echo "${COMPREPLY[*]}"' _ "$completion")
  [ "$reply" = "-PALette" ] || fail "the installed completion gives [$reply] for kaltex -pale<Tab>"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "install: program, manual and completion at $default_prefix and /opt/kaltex-test"
