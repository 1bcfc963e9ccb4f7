#!/usr/bin/env bash
# Writes cmake/hot_code_order.txt: the code sections of the functions the
# client runs while it sits idle or follows a scripted desktop, hottest
# first, for the linker to lay out side by side (see docs/DESIGN.md, "Hot
# code together"). Profiles the whole-program benchmark under callgrind;
# takes about two minutes. Run after a change that moves the idle path to
# other functions, then rebuild.
#   tools/hot_code_order.sh [build dir, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
program=$build/bench/quorvel_program_run
[[ -x $program ]] || { echo "hot_code_order: build $program first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "hot_code_order: needs valgrind" >&2; exit 1; }

work=$(mktemp -d)
trap 'pkill -f "callgrind.*$work" 2>/dev/null || true; wait; rm -rf "$work"' EXIT
(cd "$work" && valgrind --tool=callgrind --separate-threads=yes --instr-atstart=no --trace-children=yes \
  --trace-children-skip='*fake_service*' --callgrind-out-file="$work/cg.%p" \
  "$OLDPWD/$program" --seconds=75 --warm-up=5 --pairs=1 >"$work/run.log" 2>&1) &
run=$!

# Past the clients' start-up, measure 30 s of each.
children=()
for _ in $(seq 1 120); do
  mapfile -t children < <(pgrep -f "valgrind.*--child=(idle|scripted) " || true)
  ((${#children[@]} == 2)) && break
  sleep 1
done
((${#children[@]} == 2)) || { echo "hot_code_order: the clients did not start" >&2; exit 1; }
sleep 35
for pid in "${children[@]}"; do callgrind_control --instr=on "$pid" >/dev/null 2>&1; done
sleep 30
for pid in "${children[@]}"; do
  callgrind_control --dump "$pid" >/dev/null 2>&1
  callgrind_control --instr=off "$pid" >/dev/null 2>&1
done
wait "$run" || true

# Each profiled function by its own instructions, summed over the threads.
for pid in "${children[@]}"; do
  for dump in "$work"/cg."$pid".*; do
    [[ -s $dump ]] && callgrind_annotate --threshold=100 "$dump" 2>/dev/null
  done
done | awk '$1 ~ /^[0-9,]+$/ && /\[.*quorvel_program_run\]$/ {
    ir = $1; gsub(",", "", ir)
    sub(/^[^:]*:/, "")      # the file
    sub(/ \[[^]]*\]$/, "")  # the object
    cost[$0] += ir
  } END { for (f in cost) print cost[f] "\t" f }' | sort -t$'\t' -k1,1nr >"$work/hot.tsv"

nm "$program" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u >"$work/mangled"
paste "$work/mangled" <(c++filt <"$work/mangled") >"$work/names.tsv"
python3 - "$work/hot.tsv" "$work/names.tsv" cmake/hot_code_order.txt <<'EOF'
import re, sys
hot_path, names_path, out_path = sys.argv[1:]
by_name = {}
for line in open(names_path):
    mangled, _, name = line.rstrip("\n").partition("\t")
    by_name.setdefault(name, []).append(mangled)
sections = []
for line in open(hot_path):
    _, name = line.rstrip("\n").split("\t", 1)
    clone = re.search(r" \[clone (\.[^]]+)\]$", name)
    name = re.sub(r" \[clone [^]]+\]$", "", name)
    for mangled in by_name.get(name, []):
        section = ".text." + mangled + (clone.group(1) if clone else "")
        if section not in sections:
            sections.append(section)
open(out_path, "w").write("".join(s + "\n" for s in sections))
print(f"hot_code_order: {len(sections)} sections written to {out_path}")
EOF
