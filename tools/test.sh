#!/usr/bin/env bash
# Checks the layers' order, installs what the build needs, builds and runs
# every test, for each preset named (default: both the plain and the sanitizer
# build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/check_layers.sh
bash tools/install_deps.sh
presets=("$@")
[ "${#presets[@]}" -gt 0 ] || presets=(default asan)
jobs=$(nproc)
for preset in "${presets[@]}"; do
  echo "== preset $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
