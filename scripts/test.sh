#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain Release build (the type
# users and packagers build) and once in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Both treat compiler warnings as errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

run_suite() {
  local build_dir=$1
  shift
  echo "== build $build_dir"
  bash scripts/build.sh "$build_dir" "$@"
  echo "== test $build_dir"
  ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
}

run_suite build -DCMAKE_BUILD_TYPE=Release -DZELKAR_WERROR=ON
if [ "${ZELKAR_SKIP_SANITIZERS:-0}" != 1 ]; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DZELKAR_SANITIZE=ON -DZELKAR_BENCH=OFF \
      -DZELKAR_WERROR=ON
fi
