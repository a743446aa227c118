#!/usr/bin/env bash
# Converts a generated tree of images in nested folders and reports the time
# and peak memory for two batch sizes, to show that memory stays flat with the
# number of images (one image is held at a time).
#   bash scripts/batch-bench.sh [images-in-large-batch]   (default 2000)
set -euo pipefail
cd "$(dirname "$0")/.."
large=${1:-2000}
small=$((large / 8))
cmake -S . -B build >/dev/null && cmake --build build -j"$(nproc)" --target kaltex >/dev/null
command -v /usr/bin/time >/dev/null 2>&1 || [ -x /usr/bin/time ] || apt-get install -y -qq time </dev/null

work=$(mktemp -d /tmp/kaltex-batch-XXXXXX)
trap 'rm -rf "$work"' EXIT

# One 64x64 32-bit uncompressed TGA with noisy content, copied around.
tga() {
  printf '\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x40\x00\x40\x00\x20\x08'
  head -c 16384 /dev/urandom
}
tga > "$work/seed.tga"
head -c 768 /dev/urandom > "$work/pal.act"

make_tree() {  # folder count
  local root=$1 count=$2 i
  for ((i = 0; i < count; i++)); do
    local dir="$root/set$((i % 10))/group$((i % 7))/leaf$((i % 3))"
    mkdir -p "$dir"
    cp "$work/seed.tga" "$dir/tex$i.tga"
  done
}

run() {  # root count
  local root=$1 count=$2
  make_tree "$root" "$count"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" \
    build/kaltex -PALette "$work/pal.act" -Folder "$root" -SubFolders -Replace </dev/null >"$work/out.txt"
  read -r seconds peak < "$work/time.txt"
  local written
  written=$(find "$root" -name '*.wal' | wc -l)
  printf '%6d images: %6d written, %6.2f s, peak memory %6d KiB\n' "$count" "$written" "$seconds" "$peak"
}

run "$work/small" "$small"
run "$work/large" "$large"
