#!/usr/bin/env bash
# Builds the image fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) through CMake's KALTEX_FUZZ option and runs it
# for a bounded time.
#
#   scripts/fuzz-image.sh [seconds] [extra libFuzzer flags...]
#
# seconds defaults to 60.  The working corpus lives in build-fuzz-image/corpus
# (seeded from fuzz/corpus/image, written by fuzz/make_image_corpus.cpp);
# crashing, slow or memory-hungry inputs land in build-fuzz-image/artifacts.
# Keep each one as a regression fixture in tests/fixtures/images/damaged/
# (the damaged-image tests convert every file there).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds] [libFuzzer flags...]" >&2; exit 2 ;;
esac

out=build-fuzz-image
mkdir -p "$out/corpus" "$out/artifacts"
CXX="${CXX:-clang++}" cmake -S . -B "$out" -DKALTEX_FUZZ=ON -DKALTEX_TESTS=OFF \
  -DKALTEX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice cmake --build "$out" -j1 --target image_fuzz

cp -n fuzz/corpus/image/* "$out/corpus/" 2>/dev/null || true

# The largest picture allowed is 256 MiB of pixels, held twice by the target
# (it loads every input two times to compare): the limits leave room for that
# and no more.
nice "$out/image_fuzz" "$out/corpus" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=600 \
  -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$out/artifacts/" "$@"

found=$(find "$out/artifacts" -type f | wc -l)
echo "fuzz-image: $found artifact(s) in $out/artifacts"
[ "$found" -eq 0 ]
