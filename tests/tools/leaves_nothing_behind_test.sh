#!/usr/bin/env bash
# A test process leaves nothing in the temporary folder: one scanner test
# (whose process ends with the interface object's and the daemon's
# destructors logging) runs with a temporary folder of its own, which must
# hold nothing of it afterwards.
#
#   leaves_nothing_behind_test.sh <tracking_tests program>
set -uo pipefail
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-leftovers-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The websocket tests' lock stays the machine's one.
ln -s "${TMPDIR:-/tmp}/quorvel-websocket-tests.lock" "$work/quorvel-websocket-tests.lock"
if ! TMPDIR=$work "$program" --gtest_filter=Scanner.APassWithoutBothKeysDoesNothing >"$work/.output" 2>&1; then
  cat "$work/.output"
  echo "FAIL: the test itself failed"
  exit 1
fi
rm -f "$work/.output" "$work/quorvel-websocket-tests.lock"
left=$(ls -A "$work")
if [ -n "$left" ]; then
  echo "FAIL: left behind in the temporary folder:"
  (cd "$work" && find . -mindepth 1 | sort)
  exit 1
fi
echo "nothing left behind"
