#!/usr/bin/env bash
# The layer check (tools/check_layers.sh) over a copy of source/ and standin/: the copy as
# it stands passes; each include (quoted or in angle brackets) or link
# planted against the layers' order fails and is named; includes the order
# allows still pass.
set -uo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
check="$tree/tools/check_layers.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-check-layers-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$tree/source" "$work/source"
cp -r "$tree/standin" "$work/standin"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the check with `line` appended to `file` (restored afterwards) and
# compares with `expected`: "pass", or a text the offence's line contains.
expect() {
  local file=$1 line=$2 expected=$3 out rc
  cp "$file" "$work/saved"
  printf '%s\n' "$line" >>"$file"
  out=$(bash "$check" "$work/source" 2>&1)
  rc=$?
  mv "$work/saved" "$file"
  if [ "$expected" = pass ]; then
    [ "$rc" -eq 0 ] || fail "${file#"$work"/}: '$line' should pass; exit $rc: $out"
  elif [ "$rc" -ne 1 ] || ! grep -qF -- "$expected" <<<"$out"; then
    fail "${file#"$work"/}: '$line' should fail with '$expected'; exit $rc: $out"
  fi
}

# The first source file of a folder of the copy (not of its subfolders).
a_file_in() {
  local root=source
  case "$1" in platform | platform/*) root=standin ;; esac
  find "$work/$root/$1" -maxdepth 1 -name '*.cpp' | sort | head -n 1
}

out=$(bash "$check" "$work/source" 2>&1) || fail "the tree as it stands: $out"

# folder | included header | expected
cases=(
  'platform|QVCore/qv_error.h|platform includes "QVCore/qv_error.h" of the higher layer QVCore'
  'QVCore|core/config.h|QVCore includes "core/config.h" of the higher layer core'
  'core|tracking/daemon.h|core includes "tracking/daemon.h" of the higher layer tracking'
  'core/windows|network/api.h|core includes "network/api.h" of the higher layer network'
  'network|tracking/pusher.h|network includes "tracking/pusher.h" of the higher layer tracking'
  'tracking|ui/ui.h|tracking includes "ui/ui.h" of the higher layer ui'
  'tracking/detail|ui/webview_cache_manager.h|tracking includes "ui/webview_cache_manager.h" of the higher layer ui'
  'ui|ui/windows/platform_ui.h|ui includes "ui/windows/platform_ui.h" of the higher layer ui/windows'
  'ui/windows|app/run_client.h|ui/windows includes "app/run_client.h" of the higher layer app'
  'network|platform/driver.h|includes "platform/driver.h"; outside the stand-in only its public headers'
  'tracking/windows|platform/detail/state.h|includes "platform/detail/state.h"; outside the stand-in only its public headers'
  'core|support/sandbox.h|includes "support/sandbox.h", which is in no layer of source/'
  'tracking|harness/recording_ui.h|includes "harness/recording_ui.h", which is in no layer of source/'
  'platform|platform/detail/state.h|pass'
  'core/windows|core/paths.h|pass'
  'ui|tracking/focus_manager.h|pass'
  'app|ui/windows/platform_ui.h|pass'
  '.|ui/ui.h|pass'
)
for c in "${cases[@]}"; do
  IFS='|' read -r folder header expected <<<"$c"
  file=$(a_file_in "$folder")
  if [ -z "$file" ]; then
    fail "no source file in source/$folder"
    continue
  fi
  expect "$file" "#include \"$header\"" "$expected"
done

# The same in angle brackets, which the include roots resolve alike; names
# of system and library headers stay allowed.
# folder | included header | expected
bracketed=(
  'core|tracking/logger.h|core includes <tracking/logger.h> of the higher layer tracking'
  'QVCore|network/request.h|QVCore includes <network/request.h> of the higher layer network'
  'ui/windows|app/run_client.h|ui/windows includes <app/run_client.h> of the higher layer app'
  'platform|core/config.h|platform includes <core/config.h> of the higher layer core'
  'tracking|platform/driver.h|includes <platform/driver.h>; outside the stand-in only its public headers'
  'ui|ui/ui.h|pass'
  'network|curl/curl.h|pass'
  'core|vector|pass'
)
for c in "${bracketed[@]}"; do
  IFS='|' read -r folder header expected <<<"$c"
  file=$(a_file_in "$folder")
  if [ -z "$file" ]; then
    fail "no source file in source/$folder"
    continue
  fi
  expect "$file" "#  include <$header>" "$expected"
done

# Links between the libraries.
cmake_file="$work/source/CMakeLists.txt"
expect "$cmake_file" 'target_link_libraries(qv_tracking PUBLIC qv_ui)' 'qv_tracking (tracking) links qv_ui of the higher layer ui'
expect "$cmake_file" 'qv_library(qv_extra core LINKS qv_network)' 'qv_extra (core) links qv_network of the higher layer network'
expect "$cmake_file" 'target_link_libraries(qv_app PRIVATE qv_ui_windows)' pass

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "every case held"
