#!/usr/bin/env bash
# The bash completion against the program it was written from:
#   completion_test.sh <kaltex> <completion file>
# Every option of "kaltex -Help" is offered in its long and short forms (and
# with two dashes in lower case), letter case ignored; every option that
# takes a value is known to take one and has its own kind of value; the
# values and plain words complete from the right files in a real folder.
set -uo pipefail
kaltex=$1
completion=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The sheet's options, read here on their own: "   -Name" or "   -Name <Value>".
mapfile -t sheet < <("$kaltex" -Help | sed -n 's/^   \(-[A-Za-z0-9]*\)\( <[^>]*>\)\{0,1\}\( .*\)\{0,1\}$/\1\2/p')
[ ${#sheet[@]} -ge 10 ] || fail "only ${#sheet[@]} options read from kaltex -Help"
names=() valued=()
for entry in "${sheet[@]}"; do
  names+=("${entry%% *}")
  [[ $entry == *" <"* ]] && valued+=("${entry%% *}")
done
short() { local n=${1#-}; n=${n//[[:lower:]]/}; printf -- '-%s' "$n"; }
lower() { printf '%s' "${1,,}"; }

# shellcheck source=/dev/null
source "$completion"

# Completes the last of the words (kaltex first) and prints the replies,
# sorted, one per line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kaltex
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort
}
sorted() { printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort; }
# expect_words <reply>...: completing the words in WORDS gives these replies.
expect_words() {
  local got want
  got=$(complete_words kaltex "${WORDS[@]}")
  want=$(sorted "$@")
  [ "$got" = "$want" ] || fail "kaltex ${WORDS[*]}<Tab>: got [$(echo $got)], want [$(echo $want)]"
}
# expect "<words as typed>" <reply>...
expect() {
  eval "WORDS=($1)"
  shift
  expect_words "$@"
}

# Every option, in both forms, after "-" and "--".
all=() dashed=()
for n in "${names[@]}"; do
  all+=("$n" "$(short "$n")")
  dashed+=("-$(lower "$n")" "-$(lower "$(short "$n")")")
done
WORDS=(-); expect_words "${all[@]}"
WORDS=(--); expect_words "${dashed[@]}"
# Each option from a prefix typed in another letter case.
for n in "${names[@]}"; do
  prefix=$(lower "${n:0:3}")
  want=()
  for form in "${all[@]}"; do [[ $(lower "$form") == "$prefix"* ]] && want+=("$form"); done
  WORDS=("$prefix"); expect_words "${want[@]}"
done

# Every option that takes a value is known to, and has a kind of value of
# its own in the completion (not the fallback of any file); a switch is
# followed by more options.
for n in "${valued[@]}"; do
  for form in "$n" "$(short "$n")" "-$(lower "$n")"; do
    WORDS=("$form" -); got=$(complete_words kaltex "${WORDS[@]}")
    [[ $got != *-* ]] || fail "kaltex $form -<Tab> offers options: the value of $form is missing"
  done
  [ "$(_kaltex_value_kind "$(lower "$n")")" != any ] || fail "$n: no kind of value in the completion"
done
for n in "${names[@]}"; do
  case " ${valued[*]} " in *" $n "*) continue ;; esac
  WORDS=("$(short "$n")" -); expect_words "${all[@]}"
done

# Values and plain words, in a folder of real files.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p art/e1u1 "with space"
touch q2.act COLORMAP.PCX q2.lmp jasc.pal pak0.pak pak1.pk3 notes.txt wall.tga Floor.PNG sky.jpg \
      sky2.jpeg door.bmp anim.gif +0btn.pcx wall.wal base1.bsp edit.MAP table.dat "with space/x.tga"
images=(wall.tga Floor.PNG sky.jpg sky2.jpeg door.bmp anim.gif +0btn.pcx COLORMAP.PCX)
folders=(art "with space")
palettes=(q2.act COLORMAP.PCX q2.lmp jasc.pal pak0.pak pak1.pk3 +0btn.pcx)
# The options' kinds of values, each by its short form and its long one.
expect "-PAL ''" "${folders[@]}" "${palettes[@]}"
expect "--palette = ''" "${folders[@]}" "${palettes[@]}"
expect "--palette=q" --palette=q2.act --palette=q2.lmp
expect "-palette CO" COLORMAP.PCX
expect "-F ''" "${folders[@]}"
expect "-Output a" art
expect "-F art/" art/e1u1
expect "-S ''" "${folders[@]}" base1.bsp edit.MAP
expect "-LookUp ''" "${folders[@]}" table.dat
expect "-SH ''" 1 2 4 8 16
expect "-SetAlpha ''"
expect "-J ''"
# Plain words: images (and textures with -EXport), never other files.
expect "''" "${folders[@]}" "${images[@]}"
expect "-PAL q2.act -SF w" "with space" wall.tga
expect "-EX w" "with space" wall.tga wall.wal
expect "with\\ space/" "with space/x.tga"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "completion: ${#names[@]} options (${#valued[@]} with a value), all offered and typed"
