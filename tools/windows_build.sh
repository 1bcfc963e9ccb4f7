#!/usr/bin/env bash
# The windows preset, as CI runs it:
#  1. builds every production source file with mingw-w64 against the
#     system's headers, and the stand-in's contract tests as a Windows
#     program;
#  2. checks that no header of this machine was compiled in but the
#     portable library headers of build/windows/portable_include;
#  3. links the client with every object of its libraries and checks that
#     only libcurl's, OpenSSL's, the crash reporter SDK's and the WebView2
#     loader's symbols are left unresolved (they have no Windows build here;
#     the SDK and the loader have no Debian package at all);
#  4. runs the contract tests under Wine: a private prefix in a temporary
#     folder, no display (Wine's null display driver), no debug output.
#
#   tools/windows_build.sh
#
# Needs the packages of tools/install_deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
start=$(date +%s)
build=build/windows

cmake --preset windows
cmake --build --preset windows -j "$(nproc)"

# 2. Every header compiled in, as ninja recorded them.
allowed=(
  /usr/share/mingw-w64/ /usr/x86_64-w64-mingw32/ /usr/lib/gcc/x86_64-w64-mingw32/ /usr/src/googletest/
  "$root/source/" "$root/standin/platform/" "$root/tests/contract/" "$root/$build/generated/" "$root/$build/portable_include/"
  /usr/include/asio/ /usr/include/asio.hpp /usr/include/nlohmann/ /usr/include/websocketpp/
  /usr/include/openssl/ /usr/include/x86_64-linux-gnu/openssl/ /usr/include/x86_64-linux-gnu/curl/
)
leaks=$(ninja -C "$build" -t deps | sed -n 's/^    //p' | sort -u | while read -r header; do
  ok=0
  for prefix in "${allowed[@]}"; do
    case "$header" in "$prefix"*) ok=1 && break ;; esac
  done
  [ "$ok" = 1 ] || echo "$header"
done)
if [ -n "$leaks" ]; then
  echo "windows_build: headers of this machine compiled into the Windows build:" >&2
  echo "$leaks" >&2
  exit 1
fi
echo "windows_build: only the system's and the portable library headers were compiled in"

# 3. The client program, every object of its libraries kept.
archives=("$build"/source/lib*.a)
unresolved=$(x86_64-w64-mingw32-g++-posix -static -o "$build/quorvel_link_check.exe" \
  "$build/source/CMakeFiles/quorvel.dir/main.cpp.obj" -Wl,--whole-archive "${archives[@]}" -Wl,--no-whole-archive \
  /usr/x86_64-w64-mingw32/lib/libz.a -lws2_32 -lmswsock -lole32 -loleaut32 -loleacc -luuid -lwbemuuid -lshell32 \
  -ladvapi32 -lcrypt32 -lwintrust -lwtsapi32 -lpsapi -lversion -luser32 -lcomctl32 -lwinmm -lgdi32 2>&1 |
  sed -n "s/.*undefined reference to \`\([^']*\)'.*/\1/p" | sed 's/^__imp_//' | sort -u || true)
missing_here=$(grep -E '^(curl_|EVP_|OPENSSL_|CRYPTO_|sentry_|CreateCoreWebView2|GetAvailableCoreWebView2)' <<<"$unresolved" || true)
other=$(grep -vE '^(curl_|EVP_|OPENSSL_|CRYPTO_|sentry_|CreateCoreWebView2|GetAvailableCoreWebView2)' <<<"$unresolved" | grep . || true)
if [ -n "$other" ]; then
  echo "windows_build: the client leaves symbols unresolved that no missing library explains:" >&2
  echo "$other" >&2
  exit 1
fi
echo "windows_build: the client links but for $(wc -l <<<"$missing_here") symbols of libcurl, OpenSSL, the crash reporter and the WebView2 loader:" \
  $missing_here

# 4. The contract tests under Wine.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
prefix=$(mktemp -d "${TMPDIR:-/tmp}/qv-wine-XXXXXX")
cleanup() {
  WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Windows of the tests' own need a display driver: Wine's null one needs no
# display. It is read when the prefix's desktop starts, so the first server
# (which made the prefix) is ended first.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 ||
  { echo "windows_build: Wine could not make its prefix" >&2; exit 1; }
"$wineserver" -k || true
"$wineserver" -w
"$wine" "$build/tests/contract/contract_tests.exe" </dev/null
echo "windows_build: finished in $(($(date +%s) - start)) s"
