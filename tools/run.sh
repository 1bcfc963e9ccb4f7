#!/usr/bin/env bash
# Installs what the build needs, builds the client and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target quorvel
exec ./build/default/source/quorvel "$@"
