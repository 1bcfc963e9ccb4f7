#!/usr/bin/env bash
# Checks that the client's production code includes no POSIX header.
# mingw-w64 ships some in the very sysroot the Windows build allows
# (unistd.h, pthread.h, fcntl.h, sys/*.h, dirent.h, ...), so the Windows
# build compiles such an include and a call of getpid() or access() through
# it, where the Windows SDK has none of them.
#
# It reads the include lines of the client's own files only, as a Windows
# build reads them (_WIN32 defined): every file of source/, and the
# stand-in's public headers and win32_missing/ (not driver.h), whose other
# side of `#ifdef _WIN32` is the stand-in's own. So the POSIX headers that
# websocketpp, asio and GCC's own C++ library include on their side (its
# threads are POSIX threads) are theirs and never read: no file of theirs is
# the client's.
#
#   tools/check_windows_headers.sh [source folder]   (default: the tree's
#                                                     source/; the stand-in
#                                                     is its sibling standin/)
#
# Prints each offence and exits 1 when there is one.
set -euo pipefail

src=${1:-"$(cd "$(dirname "$0")/.." && pwd)/source"}
standin="$(dirname "$src")/standin/platform"
for folder in "$src" "$standin"; do
  if [ ! -d "$folder" ]; then
    echo "check_windows_headers: no folder $folder" >&2
    exit 2
  fi
done

# The POSIX headers, as an extended pattern over the included name.
refused='^(unistd\.h|pthread(_[a-z]+)?\.h|sched\.h|semaphore\.h|fcntl\.h|dirent\.h|libgen\.h|getopt\.h|strings\.h|ftw\.h|utime\.h|poll\.h|netdb\.h|dlfcn\.h|spawn\.h|termios\.h|pwd\.h|grp\.h|syslog\.h|glob\.h|fnmatch\.h|regex\.h|langinfo\.h|(sys|arpa|netinet|net)/.*)$'

# Prints "line:text" for the include lines of a file that a Windows build
# reads: all but those on the other side of a _WIN32 test (the #else of
# `#ifdef _WIN32`, the body of `#ifndef _WIN32`).
windows_lines() {
  awk '
    function skipping(   i) { for (i = 1; i <= depth; i++) if (skip[i]) return 1; return 0 }
    /^[[:space:]]*#[[:space:]]*if/ {
      depth++
      kind[depth] = "other"
      if ($0 ~ /_WIN32/) kind[depth] = ($0 ~ /ifndef|!/) ? "posix" : "windows"
      skip[depth] = kind[depth] == "posix"
      next
    }
    /^[[:space:]]*#[[:space:]]*(else|elif)/ {
      if (kind[depth] == "windows") skip[depth] = 1
      else if (kind[depth] == "posix") skip[depth] = 0
      next
    }
    /^[[:space:]]*#[[:space:]]*endif/ { if (depth > 0) depth--; next }
    /^[[:space:]]*#[[:space:]]*include/ { if (!skipping()) print FNR ":" $0 }
  ' "$1"
}

files=()
while IFS= read -r f; do files+=("$f"); done < <(
  find "$src" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) | sort
  find "$standin" -maxdepth 1 -type f -name '*.h' ! -name driver.h | sort
  [ -d "$standin/win32_missing" ] && find "$standin/win32_missing" -type f -name '*.h' | sort
)

offences=0
for file in "${files[@]}"; do
  case "$file" in
    "$src"/*) where="source/${file#"$src"/}" ;;
    *) where="standin/platform/${file#"$standin"/}" ;;
  esac
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    line_number=${hit%%:*}
    line=${hit#*:}
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>]+)[\"\>] ]] || continue
    included=${BASH_REMATCH[1]}
    if [[ $included =~ $refused ]]; then
      echo "$where:$line_number: includes <$included>, a POSIX header the Windows SDK does not have"
      offences=$((offences + 1))
    fi
  done < <(windows_lines "$file")
done

if [ "$offences" -gt 0 ]; then
  echo "check_windows_headers: $offences POSIX include(s) in the client's production code" >&2
  exit 1
fi
echo "check_windows_headers: the client's production code includes no POSIX header"
