#!/usr/bin/env bash
# Configures and builds the project into a build folder.
# Usage: scripts/build.sh BUILD_DIR [extra cmake arguments...]
# With ZELKAR_BUILD_TARGETS set (names separated by spaces), only those targets are built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift
cmake -S "$root" -B "$build_dir" "$@" >/dev/null
targets=()
for target in ${ZELKAR_BUILD_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
