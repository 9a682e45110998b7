#!/usr/bin/env bash
# Installs what is missing, builds the libFuzzer targets of tests/fuzz with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz, and runs each for SECONDS
# (default 60), one after the other.
#
#   scripts/fuzz.sh [SECONDS]
#
# A target starts from its seeds (build-fuzz/fuzz/seeds/NAME, made by the build) and keeps what
# it learns in build-fuzz/fuzz/corpus/NAME for the next run. Every input that crashes, leaks,
# trips a sanitizer or a check, runs out of memory or runs past the time limit is written to
# build-fuzz/fuzz/findings/NAME/, and the script ends with status 1; inputs that were merely slow
# are kept there too (slow-unit-*) and named, without failing the run. Each target's output is in
# build-fuzz/fuzz/logs/NAME.log. To run one input again:
#   build-fuzz/tests/fuzz/zelkar_fuzz_NAME FILE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}

bash scripts/setup.sh

targets=(message_records request_text capture)
build_dir=$root/build-fuzz
# The longest a single input may run, in seconds, and the time after which it counts as slow.
declare -A unit_timeout=([message_records]=10 [request_text]=10 [capture]=60)
declare -A slow_unit=([message_records]=2 [request_text]=2 [capture]=5)

echo "== build $build_dir"
ZELKAR_BUILD_TARGETS="${targets[*]/#/zelkar_fuzz_}" bash scripts/build.sh "$build_dir" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZELKAR_FUZZ=ON -DZELKAR_BENCH=OFF

fuzz_dir=$build_dir/fuzz
failed=()
for name in "${targets[@]}"; do
  corpus=$fuzz_dir/corpus/$name
  findings=$fuzz_dir/findings/$name
  log=$fuzz_dir/logs/$name.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  echo "== fuzz $name for ${seconds}s"
  status=0
  UBSAN_OPTIONS=print_stacktrace=1 \
    "$build_dir/tests/fuzz/zelkar_fuzz_$name" "$corpus" "$fuzz_dir/seeds/$name" \
    -max_total_time="$seconds" -timeout="${unit_timeout[$name]}" -keep_seed=1 \
    -report_slow_units="${slow_unit[$name]}" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" </dev/null >"$log" 2>&1 || status=$?
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    failed+=("$name")
  fi
  for slow in "$findings"/slow-unit-*; do
    if [ -e "$slow" ]; then
      echo "slow input: $slow"
    fi
  done
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]}; the inputs are in $fuzz_dir/findings/" >&2
  exit 1
fi
echo "fuzz: nothing found"
