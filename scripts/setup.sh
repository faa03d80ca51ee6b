#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
# Safe to run again; it only asks apt-get for what is missing.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config git
  cc65
  zlib1g-dev libminizip-dev liblua5.1-0-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsdl2-dev libarchive-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libcurl4-openssl-dev libsecret-1-dev
  xvfb xauth python3
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
