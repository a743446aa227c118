#!/usr/bin/env bash
# Installs the Debian packages kaltex needs to build and test, when missing.
set -euo pipefail
packages=(cmake g++ make libfreeimage-dev libjpeg-dev libpng-dev nlohmann-json3-dev libzip-dev libgtest-dev libjsoncpp-dev libbenchmark-dev strace)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" </dev/null
fi
