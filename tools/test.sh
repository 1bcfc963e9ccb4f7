#!/usr/bin/env bash
# Checks the layers' order, installs what the build needs, builds and runs
# every test, for each preset named (default: the plain build, the address
# and undefined-behaviour sanitizer build and the thread sanitizer build, as
# CI runs them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/check_layers.sh
bash tools/install_deps.sh
presets=("$@")
[ "${#presets[@]}" -gt 0 ] || presets=(default asan tsan)
jobs=$(nproc)
for preset in "${presets[@]}"; do
  echo "== preset $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
