#!/usr/bin/env bash
# Installs what is missing, builds kaltex and converts the shipped example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target kaltex
build/kaltex -PALette examples/kaltex.act -Folder examples/textures -SubFolders -Replace </dev/null
