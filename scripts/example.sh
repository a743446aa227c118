#!/usr/bin/env bash
# Installs what is missing, builds kaltex and converts the shipped example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DKALTEX_TESTS=OFF -DKALTEX_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
build/kaltex -PALette examples/kaltex.act -Folder examples/textures -SubFolders -Replace </dev/null
