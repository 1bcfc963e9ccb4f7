#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target at once, each for the
# given number of seconds (default 60), from its committed seed corpus in
# tests/fuzz/corpus/<target>/. New inputs go to build/fuzz/corpus/<target>/,
# failing inputs to build/fuzz/artifacts/. Fails on any crash, sanitizer
# report, leak, hang (an input running over 10 s), memory over 2 GB or
# broken invariant.
#   tools/fuzz.sh            # CI: about a minute in all
#   tools/fuzz.sh 3600       # an hour each, still all at once
#   tools/fuzz.sh 600 config_file_fuzz websocket_message_fuzz   # some targets
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [seconds] [target...]" >&2; exit 2 ;; esac

# Every target has its seed corpus; a name without one is refused before
# anything is built.
known=()
for seeds in tests/fuzz/corpus/*/; do known+=("$(basename "$seeds")_fuzz"); done
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=("${known[@]}")
for target in "${targets[@]}"; do
  if [[ " ${known[*]} " != *" $target "* ]]; then
    echo "no fuzz target $target; the targets are:" >&2
    printf '  %s\n' "${known[@]}" >&2
    exit 2
  fi
done

bash tools/install_deps.sh
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

bin=build/fuzz/tests/fuzz
work=build/fuzz/corpus
artifacts=build/fuzz/artifacts
logs=build/fuzz/logs
mkdir -p "$work" "$artifacts" "$logs"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

declare -A pids
for target in "${targets[@]}"; do
  name="${target%_fuzz}"
  [ -x "$bin/$target" ] || { echo "fuzz target $target was not built ($bin/$target)" >&2; exit 2; }
  mkdir -p "$work/$name"
  # The outer limit only catches a fuzzer that stops answering altogether.
  timeout --kill-after=30 $((seconds + 300)) \
    "$bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
    "$work/$name" "tests/fuzz/corpus/$name" >"$logs/$name.log" 2>&1 &
  pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  name="${target%_fuzz}"
  if wait "${pids[$target]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' || echo '?')
    echo "== $target: ok ($runs inputs in ${seconds} s)"
  else
    echo "== $target: FAILED (log $logs/$name.log)"
    tail -n 60 "$logs/$name.log"
    failed+=("$target")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}; inputs in $artifacts/" >&2
  exit 1
fi
echo "fuzzing passed: ${#targets[@]} targets, ${seconds} s each"
