#!/usr/bin/env bash
# Runs the client program by hand against the local fake service, on the
# stand-in's empty desktop: starts the fake, points a fresh stand-in root at
# it (a quorveld.json with the fake's address, the fake's certificate
# authority in the stand-in's root store, both as a bundle and hashed) and
# starts `quorvel` signed in by a link, until Ctrl+C. Prints the fake's
# requests as they come and, at the end, the root folder it leaves behind
# (debug log, activity files) for a look.
#
#   tools/try_client.sh [root folder]   (default: a fresh folder under /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j 4 --target quorvel fake_service

root=${1:-$(mktemp -d "${TMPDIR:-/tmp}/qv-try-XXXXXX")}
mkdir -p "$root"
root=$(cd "$root" && pwd)
export QV_PLATFORM_ROOT=$root

fake_out=$root/fake_service.txt
./build/default/tools/fake_service 0 "$root/fake" >"$fake_out" &
fake=$!
trap 'kill "$fake" 2>/dev/null || true; wait "$fake" 2>/dev/null || true; echo "stand-in root: $root"' EXIT
for _ in $(seq 100); do
  grep -q '^CA file: ' "$fake_out" && break
  kill -0 "$fake" 2>/dev/null || { cat "$fake_out"; exit 1; }
  sleep 0.1
done
host=$(sed -n 's|^fake service listening on https://\([^/]*\)/.*|\1|p' "$fake_out")
ca=$(sed -n 's|^CA file: ||p' "$fake_out")
[ -n "$host" ] && [ -n "$ca" ] || { cat "$fake_out"; exit 1; }

# The client's configuration file, read at start-up.
data=$root/AppData/Local/QuorvelData
mkdir -p "$data"
jq -n --arg url "$host" '{url: $url, api_url: "", first_time_running: false}' >"$data/quorveld.json"

# The stand-in's root store: Debian's public roots and the fake's authority,
# as one bundle and as a directory named by subject hash (what the client
# verifies against).
store=$root/Certificates/Root
mkdir -p "$store/hashed"
cat /etc/ssl/certs/ca-certificates.crt "$ca" >"$store/roots.pem"
cp "$ca" "$store/hashed/$(openssl x509 -noout -subject_hash -in "$ca").0"

tail -n +1 -f "$fake_out" &
shown=$!
trap 'kill "$shown" "$fake" 2>/dev/null || true; wait "$fake" 2>/dev/null || true; echo "stand-in root: $root"' EXIT
echo "quorvel runs against https://$host/ until Ctrl+C; its debug log: $data/log/debug_log.txt"
# The fake signs in with any token.
./build/default/source/quorvel "quorvel://activate?token=try-by-hand" || true
