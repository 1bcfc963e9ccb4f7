#!/usr/bin/env bash
# The one list of Debian packages the client needs to build and test.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates gzip curl jq
  libcurl4-openssl-dev zlib1g-dev libssl-dev
  nlohmann-json3-dev libwebsocketpp-dev libasio-dev
  libcpp-httplib-dev tinyproxy
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # The second browser engine behind the web-view stand-in (the Chromium tests).
  chromium-headless-shell
  clang libclang-rt-14-dev clang-format
  # The windows preset (tools/windows_build.sh): the cross compiler in its
  # POSIX-threads flavour, the Windows headers and libraries, zlib for
  # Windows, and Wine for the contract tests (GoogleTest's sources come with
  # the googletest package above).
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev wine64
)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

# From the npm registry, each folder pinned by its package-lock.json: the
# independent websocket client of the tests (Node's ws package) and the icon
# font built into the client (Font Awesome 5 Free; never committed).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends nodejs npm </dev/null
fi
# Only where node_modules does not match the lock file: npm ci rewrites the
# folder, and the next build would embed the font again and relink.
root="$(cd "$(dirname "$0")/.." && pwd)"
# npm's own record of what it installed (node_modules/.package-lock.json)
# names the lock file's packages at the same versions, and each is there.
installed_as_locked() {
  local record=node_modules/.package-lock.json package
  [ -f "$record" ] || return 1
  cmp -s <(jq -S '.packages | del(."")' package-lock.json) <(jq -S '.packages' "$record") || return 1
  while IFS= read -r package; do
    [ -f "$package/package.json" ] || return 1
  done < <(jq -r '.packages | keys[] | select(. != "")' package-lock.json)
}
for folder in tools/ws_client resources/icon_font; do
  (cd "$root/$folder" && { installed_as_locked || npm ci --no-audit --no-fund --silent </dev/null; })
done
