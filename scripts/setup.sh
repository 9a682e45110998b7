#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that the build, the tests, the benchmarks and
# the fuzz targets (clang and its libFuzzer) need. Does nothing when they are all present.
# Usage: scripts/setup.sh [--screenshots]   (also what scripts/screenshots.sh needs)
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libseccomp-dev
  libxcb1-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core
  ffmpeg
  libgtest-dev libgmock-dev libbenchmark-dev
  valgrind
  xvfb libxcb-xtest0-dev
  ffmpegthumbnailer
  clang libclang-rt-14-dev
  mesa-vulkan-drivers  # software Vulkan (llvmpipe), for the libplacebo reference pictures of the HDR tests
)
if [ "${1:-}" = --screenshots ]; then
  packages+=(openbox)  # a window manager, so that the pictures show the title bars
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
