#!/usr/bin/env bash
# Builds the map-reader fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
#
#   scripts/fuzz-bsp.sh [seconds] [extra libFuzzer flags...]
#
# seconds defaults to 60.  The working corpus lives in build-fuzz/corpus
# (seeded from fuzz/corpus/bsp); crashing, slow or memory-hungry inputs land
# in build-fuzz/artifacts.  Keep each one as a regression fixture in
# tests/fixtures/bsp/ (the unit tests load every file there).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds] [libFuzzer flags...]" >&2; exit 2 ;;
esac

out=build-fuzz
mkdir -p "$out/corpus" "$out/artifacts"
CXX="${CXX:-clang++}" cmake -S . -B "$out" -DKALTEX_FUZZ=ON -DKALTEX_TESTS=OFF -DKALTEX_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j"$(nproc)" --target bsp_fuzz


cp -n fuzz/corpus/bsp/* "$out/corpus/" 2>/dev/null || true
cp -n tests/fixtures/bsp/*.bsp "$out/corpus/" 2>/dev/null || true

# -rss_limit_mb and -malloc_limit_mb turn an allocation out of proportion to
# the input into a reported failure; -timeout does the same for a slow input.
"$out/fuzz/bsp_fuzz" "$out/corpus" \
  -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 -malloc_limit_mb=256 \
  -max_len=65536 -close_fd_mask=1 -print_final_stats=1 \
  -artifact_prefix="$out/artifacts/" "$@"

found=$(find "$out/artifacts" -type f | wc -l)
echo "fuzz-bsp: $found artifact(s) in $out/artifacts"
[ "$found" -eq 0 ]
