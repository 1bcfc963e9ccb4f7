#!/usr/bin/env bash
# The Windows link check (tools/windows_link_check.sh) over small programs
# built here with mingw-w64: one that leaves only listed symbols unresolved
# passes; a symbol defined in two files, a symbol no missing library
# explains, or both, fail with the linker's line.
set -uo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
check="$tree/tools/windows_link_check.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-windows-link-check-XXXXXX")
trap 'rm -rf "$work"' EXIT
cxx=x86_64-w64-mingw32-g++-posix

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Compiles `source` to `object`.
compile() {
  printf '%s\n' "$2" >"$work/$1.cpp"
  "$cxx" -c -o "$work/$1.obj" "$work/$1.cpp" || fail "cannot compile $1"
}
# An archive of the named objects.
archive() {
  local name=$1
  shift
  rm -f "$work/$name.a"
  x86_64-w64-mingw32-ar rcs "$work/$name.a" "${@/#/$work/}" || fail "cannot archive $name"
}
# Runs the check on main.obj and the archives, compares with `expected`:
# "pass", or a text the output contains.
expect() {
  local what=$1 expected=$2 out rc
  shift 2
  out=$(bash "$check" "$work/program.exe" "$work/main.obj" "${@/#/$work/}" 2>&1)
  rc=$?
  if [ "$expected" = pass ]; then
    [ "$rc" -eq 0 ] || fail "$what should pass; exit $rc: $out"
  elif [ "$rc" -ne 1 ] || ! grep -qF -- "$expected" <<<"$out"; then
    fail "$what should fail with '$expected'; exit $rc: $out"
  fi
}

compile main 'extern "C" void* curl_easy_init(); extern "C" int sentry_init(void*);
int helper(); int main() { return sentry_init(curl_easy_init()) + helper(); }'
compile helper 'int helper() { return 1; }'
compile helper_again 'int helper_again_used = 0; int helper() { return 2; }'
compile missing 'int qv_planted_missing(); int helper() { return qv_planted_missing(); }'

archive one helper.obj
expect "only listed symbols unresolved" pass one.a
out=$(bash "$check" "$work/program.exe" "$work/main.obj" "$work/one.a" 2>&1)
grep -qF 'links but for 2 symbols' <<<"$out" || fail "the unresolved symbols are not counted: $out"

archive first helper.obj
archive second helper_again.obj
expect "a symbol defined in two files" 'multiple definition of `helper()' first.a second.a

archive other missing.obj
expect "a symbol no missing library explains" 'undefined reference to `qv_planted_missing()' other.a

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "every case held"
