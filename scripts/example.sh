#!/usr/bin/env bash
# Installs what the program needs (when missing), builds kaltex and converts
# the shipped example.  As root, or as a user who may use sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target kaltex kaltex_completion
build/kaltex -PALette examples/kaltex.act -Folder examples/textures -SubFolders -Replace </dev/null
if [ "$(id -u)" -eq 0 ]; then install=(cmake --install build); else install=(sudo cmake --install build); fi
echo "The program is build/kaltex; to install it with its manual and bash completion in /usr/local: ${install[*]}"
