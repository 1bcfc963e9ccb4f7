#!/usr/bin/env bash
# Links a Windows program from a main object and static libraries (every
# object of each kept) with the system libraries the client uses, and fails
# on every message of the linker but an undefined reference to one of the
# symbols below: those of the libraries this machine has no Windows build
# of. A symbol defined twice, a library missing, a new unresolved symbol:
# each fails, with the linker's own line.
#
#   tools/windows_link_check.sh <program.exe> <main object> <library.a>...
set -euo pipefail
if [ "$#" -lt 3 ]; then
  echo "usage: $0 <program.exe> <main object> <library.a>..." >&2
  exit 2
fi
program=$1
main_object=$2
shift 2

# libcurl and OpenSSL (Debian has them for Linux only), the crash reporter's
# SDK (no Debian package at all) and the WebView2 loader (no SDK here).
expected=(
  CreateCoreWebView2EnvironmentWithOptions
  EVP_DecodeBlock
  EVP_EncodeBlock
  GetAvailableCoreWebView2BrowserVersionString
  OPENSSL_cleanse
  curl_easy_cleanup
  curl_easy_escape
  curl_easy_getinfo
  curl_easy_init
  curl_easy_perform
  curl_easy_reset
  curl_easy_setopt
  curl_easy_strerror
  curl_free
  curl_global_cleanup
  curl_global_init
  curl_mime_addpart
  curl_mime_data
  curl_mime_filename
  curl_mime_free
  curl_mime_init
  curl_mime_name
  curl_mime_type
  curl_share_cleanup
  curl_share_init
  curl_share_setopt
  curl_slist_append
  curl_slist_free_all
  curl_url
  curl_url_cleanup
  curl_url_get
  curl_url_set
  curl_version_info
  sentry_close
  sentry_end_session
  sentry_init
  sentry_options_new
  sentry_options_set_auto_session_tracking
  sentry_options_set_database_pathw
  sentry_options_set_debug
  sentry_options_set_dsn
  sentry_options_set_handler_pathw
  sentry_options_set_release
  sentry_options_set_system_crash_reporter_enabled
  sentry_start_session
)

# libuuid before liboleacc: both define IID_IAccessible, and the one member
# of libuuid the client needs defines it too.
status=0
output=$(x86_64-w64-mingw32-g++-posix -static -o "$program" "$main_object" \
  -Wl,--whole-archive "$@" -Wl,--no-whole-archive \
  /usr/x86_64-w64-mingw32/lib/libz.a -lws2_32 -lmswsock -lole32 -loleaut32 -luuid -loleacc -lwbemuuid -lshell32 \
  -ladvapi32 -lcrypt32 -lwintrust -lwtsapi32 -lpsapi -lversion -luser32 -lcomctl32 -lwinmm -lgdi32 2>&1) || status=$?

declare -A allowed=()
for symbol in "${expected[@]}"; do allowed[$symbol]=1; done
declare -A unresolved=()
unexpected=()
while IFS= read -r line; do
  [ -n "$line" ] || continue
  if [[ $line =~ undefined\ reference\ to\ \`([^\']+)\' ]] || [[ $line =~ more\ undefined\ references\ to\ \`([^\']+)\'\ follow ]]; then
    symbol=${BASH_REMATCH[1]#__imp_}
    unresolved[$symbol]=1
    [ -n "${allowed[$symbol]+set}" ] || unexpected+=("$line")
  elif [[ $line =~ :\ in\ function\ \`.*\':$ ]] || [[ $line == *": error: ld returned 1 exit status" ]]; then
    continue # the context of the lines above and below
  else
    unexpected+=("$line")
  fi
done <<<"$output"

if [ "${#unexpected[@]}" -gt 0 ] || { [ "$status" -ne 0 ] && [ "${#unresolved[@]}" -eq 0 ]; }; then
  echo "windows_link_check: the link fails on more than the expected unresolved symbols:" >&2
  printf '%s\n' "${unexpected[@]}" >&2
  [ "${#unexpected[@]}" -gt 0 ] || echo "(the linker exited with $status and said nothing else)" >&2
  exit 1
fi
gone=()
for symbol in "${expected[@]}"; do [ -n "${unresolved[$symbol]+set}" ] || gone+=("$symbol"); done
[ "${#gone[@]}" -eq 0 ] || echo "windows_link_check: no longer unresolved (drop them from the list): ${gone[*]}"
echo "windows_link_check: the client links but for ${#unresolved[@]} symbols of libcurl, OpenSSL, the crash reporter and the WebView2 loader:" \
  $(printf '%s\n' "${!unresolved[@]}" | sort)
