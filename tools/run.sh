#!/usr/bin/env bash
# Installs what the build needs, builds the client and runs its main job:
# the daemon against a scripted stand-in desktop and the local fake service
# (tools/demo), then prints what the service received.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target quorvel quorvel_demo
exec ./build/default/tools/quorvel_demo "$@"
