#!/usr/bin/env bash
# The check for POSIX headers in the client's production code
# (tools/check_windows_headers.sh) over a copy of source/ and standin/: the
# copy as it stands passes; a POSIX include planted in a client file, in the
# Windows branch of a stand-in header or in a file of win32_missing/ fails
# and is named; the stand-in's own side, and headers Windows has, pass.
set -uo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
check="$tree/tools/check_windows_headers.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-check-windows-headers-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$tree/source" "$work/source"
cp -r "$tree/standin" "$work/standin"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the check with `text` put into `file` by `how` (append, or after the
# first line `#ifdef _WIN32` or `#else`), restores the file and compares with `expected`:
# "pass", or a text the output contains.
expect() {
  local file=$1 how=$2 text=$3 expected=$4 out rc
  cp "$file" "$work/saved"
  if [ "$how" = append ]; then
    printf '%s\n' "$text" >>"$file"
  else
    awk -v text="$text" -v after="$how" '{ print } $0 ~ "^" after && !done { print text; done = 1 }' "$work/saved" >"$file"
  fi
  out=$(bash "$check" "$work/source" 2>&1)
  rc=$?
  mv "$work/saved" "$file"
  if [ "$expected" = pass ]; then
    [ "$rc" -eq 0 ] || fail "${file#"$work"/}: '$text' should pass; exit $rc: $out"
  elif [ "$rc" -ne 1 ] || ! grep -qF -- "$expected" <<<"$out"; then
    fail "${file#"$work"/}: '$text' should fail with '$expected'; exit $rc: $out"
  fi
}

out=$(bash "$check" "$work/source" 2>&1) || fail "the tree as it stands: $out"

client="$work/source/core/paths.cpp"
planted=$'#include <unistd.h>\nint planted_pid() { return getpid() + access("x", 0); }'
expect "$client" append "$planted" 'source/core/paths.cpp:'
expect "$client" append "$planted" 'includes <unistd.h>, a POSIX header the Windows SDK does not have'
# file | included | expected
cases=(
  'source/network/request.cpp|<pthread.h>|includes <pthread.h>'
  'source/tracking/daemon.cpp|<fcntl.h>|includes <fcntl.h>'
  'source/ui/ui.cpp|<sys/stat.h>|includes <sys/stat.h>'
  'source/core/filesystem.cpp|<dirent.h>|includes <dirent.h>'
  'source/app/run_client.cpp|"unistd.h"|includes <unistd.h>'
  'source/core/malloc_arenas.cpp|<malloc.h>|pass'
  'source/core/paths.cpp|<windows.h>|pass'
  'source/tracking/daemon.cpp|<asio.hpp>|pass'
  'standin/platform/win32_missing/accessible2.h|<sys/types.h>|includes <sys/types.h>'
  'standin/platform/webview2_callback.h|<unistd.h>|includes <unistd.h>'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file included expected <<<"$c"
  [ -f "$work/$file" ] || { fail "no file $file"; continue; }
  expect "$work/$file" append "#include $included" "$expected"
done
# A public stand-in header: its Windows branch and what follows the branch
# count, its own side does not.
header="$work/standin/platform/sockets.h"
expect "$header" '#ifdef _WIN32' '#include <unistd.h>' 'standin/platform/sockets.h:8: includes <unistd.h>'
expect "$header" append '#include <unistd.h>' 'standin/platform/sockets.h:'
expect "$header" '#else' '#include <unistd.h>' pass
expect "$work/source/core/paths.cpp" append $'#ifndef _WIN32\n#include <unistd.h>\n#endif' pass

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "every case held"
