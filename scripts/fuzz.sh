#!/usr/bin/env bash
# Builds a libFuzzer target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, every library instrumented) and runs it for a
# bounded time.
#
#   scripts/fuzz.sh TARGET [seconds] [extra libFuzzer flags...]
#
# TARGET is bsp (the map reader), wal (the .wal reader of -EXport) or image
# (image intake, seeded from the corpus fuzz/make_image_corpus.cpp writes); seconds
# defaults to 60.  The working corpus lives in build-fuzz/corpus-TARGET
# (seeded from fuzz/corpus/TARGET); crashing, slow or memory-hungry inputs land
# in build-fuzz/artifacts-TARGET.  Keep each one as a regression fixture
# (tests/fixtures/bsp/ for maps, tests/fixtures/images/damaged/ for images:
# the tests read every file there).
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:-}"
seconds="${2:-60}"
shift 2 || shift $# || true
case "$target" in
  bsp|wal|image) ;;
  *) echo "usage: $0 bsp|wal|image [seconds] [libFuzzer flags...]" >&2; exit 2 ;;
esac
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 bsp|wal|image [seconds] [libFuzzer flags...]" >&2; exit 2 ;;
esac

out=build-fuzz
corpus="$out/corpus-$target"
artifacts="$out/artifacts-$target"
mkdir -p "$corpus" "$artifacts"
CXX="${CXX:-clang++}" cmake -S . -B "$out" -DKALTEX_FUZZ=ON -DKALTEX_TESTS=OFF -DKALTEX_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j"$(nproc)" --target "${target}_fuzz"

cp -n fuzz/corpus/"$target"/* "$corpus/" 2>/dev/null || true
if [ "$target" = bsp ]; then cp -n tests/fixtures/bsp/*.bsp "$corpus/" 2>/dev/null || true; fi

# -rss_limit_mb and -malloc_limit_mb turn an allocation out of proportion to
# the input into a reported failure; -timeout does the same for a slow input.
# The largest picture allowed is 256 MiB of pixels, held twice by the image
# target (it loads every input two times to compare): its limits leave room
# for that and no more.
limits=(-timeout=5 -rss_limit_mb=512 -malloc_limit_mb=256)
if [ "$target" = image ]; then limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=600); fi
nice "$out/fuzz/${target}_fuzz" "$corpus" \
  -max_total_time="$seconds" "${limits[@]}" \
  -max_len=65536 -close_fd_mask=1 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$@"

found=$(find "$artifacts" -type f | wc -l)
echo "fuzz $target: $found artifact(s) in $artifacts"
[ "$found" -eq 0 ]
