#!/usr/bin/env bash
# tools/fuzz.sh refuses a target it does not know before it installs or
# builds anything, and names every valid target (one per seed corpus).
set -uo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Target lists that hold an unknown name, with a known one or alone.
for targets in 'config_fuzz' 'config_file_fuzz websocket_fuzz' 'config_file'; do
  # shellcheck disable=SC2086 # one word per target
  out=$(bash "$tree/tools/fuzz.sh" 1 $targets 2>&1 </dev/null)
  rc=$?
  [ "$rc" -eq 2 ] || fail "'$targets': exit $rc, not 2: $out"
  unknown=${targets##* }
  grep -qF "no fuzz target $unknown" <<<"$out" || fail "'$targets': $unknown is not named: $out"
  for seeds in "$tree"/tests/fuzz/corpus/*/; do
    name="$(basename "$seeds")_fuzz"
    grep -qxF "  $name" <<<"$out" || fail "'$targets': the valid target $name is not listed: $out"
  done
  # Refused before the packages or the build.
  grep -q -e 'install_deps' -e 'Preset CMake variables' -e 'ninja' <<<"$out" && fail "'$targets': went on: $out"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "every case held"
