#!/usr/bin/env bash
# Installs what the build needs, builds the client and runs its main job:
# the client itself (start-up, the shell's loop, the daemon, shutdown)
# against a scripted stand-in desktop and user and the local fake service
# (tools/demo), then prints what the service received and the client's exit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target quorvel quorvel_demo
exec ./build/default/tools/quorvel_demo "$@"
