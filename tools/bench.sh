#!/usr/bin/env bash
# Builds the default preset's benchmarks and runs the whole suite, then prints
# one table: each figure, its reference measured in the same run, the ratio,
# the target and whether it is met. The engine's figures run in simulated
# time (scanner passes back to back, a stand-in interface); the whole
# program's run in real time as users run it, beside the floor of its loop.
#   tools/bench.sh                 # quick: about six minutes (four of them
#                                  # the whole program's run)
#   tools/bench.sh --program-seconds N  # the whole program's run: N s (180)
#   tools/bench.sh --full          # adds the backlog drain (about 80 s) and a
#                                  # million-pass steady-state run
#   tools/bench.sh --build-dir DIR # an existing build folder instead of the
#                                  # preset's (installs no packages)
# Figures are only as quiet as the machine: run it on an idle one.
set -euo pipefail

full=0
build_dir=""
program_seconds=180
while [ "$#" -gt 0 ]; do
  case "$1" in
    --full) full=1 ;;
    --build-dir) build_dir="${2:?--build-dir needs a folder}"; shift ;;
    --program-seconds) program_seconds="${2:?--program-seconds needs a number}"; shift ;;
    *) echo "usage: $0 [--full] [--build-dir DIR] [--program-seconds N]" >&2; exit 2 ;;
  esac
  shift
done
[ -z "$build_dir" ] || build_dir=$(realpath -m "$build_dir")
cd "$(dirname "$0")/.."

# An existing build folder already has its packages.
if [ -z "$build_dir" ]; then
  bash tools/install_deps.sh
  cmake --preset default >/dev/null
  build_dir=build/default
fi
cmake --build "$build_dir" -j "$(nproc)" --target quorvel_bench quorvel_steady_state quorvel_program_run fake_service

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if [ "$full" -eq 1 ]; then
  filter="."
  passes=1000000
else
  filter="-BM_DrainBacklog"
  passes=100000
fi

echo "== load before the run: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) on $(nproc) processors"
echo "== quorvel_program_run (${program_seconds} s: three idle clients and a scripted one, each beside a floor on a processor of its own)"
"$build_dir/bench/quorvel_program_run" --seconds="$program_seconds" --json="$out/program.json"
echo "== quorvel_bench (filter $filter)"
"$build_dir/bench/quorvel_bench" --benchmark_filter="$filter" \
  --benchmark_out="$out/bench.json" --benchmark_out_format=json
echo "== quorvel_steady_state ($passes passes)"
"$build_dir/bench/quorvel_steady_state" --passes="$passes" --json="$out/steady.json"
echo "== load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
load_after="$(cut -d' ' -f1 /proc/loadavg)"

# One row per figure: name, measured, reference, ratio, target, met.
# $limit is the target as a number, $ratio the number compared with it;
# "max" means ratio <= limit, "min" ratio >= limit. A row whose target is "-"
# only informs.
jq -r --slurpfile steady "$out/steady.json" --slurpfile program "$out/program.json" \
  --arg load "$load_after" --arg cores "$(nproc)" '
  def b(n): [.benchmarks[] | select(.name == n)][0];
  def f(x; d): x as $x | d as $d
    | if $x == null then "-" else ($x * pow(10; $d) | round / pow(10; $d) | tostring) end;
  def row(name; measured; reference; ratio; target; limit; kind; err):
    ratio as $r | limit as $limit | err as $err
    | [name, measured, reference, f($r; (if $r != null and $r < 0.01 then 6 else 3 end)), target,
       (if $err != null then "error: " + $err
        elif $r == null or target == "-" then "-"
        elif (kind == "max" and $r <= $limit) or (kind == "min" and $r >= $limit) then "yes"
        else "NO" end)] | @tsv;
  . as $all
  | ($steady[0]) as $s
  | ($program[0]) as $p
  | (b("BM_ScanPassOnAStillDesktop")) as $scan
  | (b("BM_PlatformCallsOfAStillPass")) as $calls
  | (b("BM_ActivityWriteOut10000Lines")) as $write
  | (b("BM_Gzip9Of10000Lines")) as $gzip
  | (b("BM_Upload100ActivityFiles/iterations:5")) as $upload
  | (b("BM_WebsocketReportToBlockInstruction/1/manual_time")) as $block
  | (b("BM_WebsocketReportToBlockInstruction/8/manual_time")) as $block8
  | (b("BM_DrainBacklog/250/iterations:1")) as $d250
  | (b("BM_DrainBacklog/1000/iterations:1")) as $d1000
  | row("whole program, idle: CPU a real minute"; f($p.idle.cpu_seconds_per_minute; 4) + " s";
        "its floor " + f($p.floor.cpu_seconds_per_minute; 4) + " s";
        $p.idle.ratio_to_floor; "<= 1.15x the floor"; 1.15; "max"; ($p.idle.error // $p.floor.error)),
    row("  idle: ratio of each pair (the median above)"; ($p.idle.ratios // [] | map(f(.; 3)) | join(" "));
        "one processor a pair"; null; "-"; 0; "max"; null),
    row("  idle: main thread wake-ups a second"; f($p.idle.main_wakeups_per_second; 1); "floor " +
        f($p.floor.main_wakeups_per_second; 1); null; "-"; 0; "max"; null),
    row("  idle: private memory, Pss"; f($p.idle.private_kb / 1024; 2) + " MB"; "Pss " + f($p.idle.pss_kb / 1024; 2) + " MB";
        null; "-"; 0; "max"; null),
    row("whole program, scripted desktop: CPU a real minute"; f($p.scripted.cpu_seconds_per_minute; 4) + " s";
        "its floor " + f($p.scripted_floor.cpu_seconds_per_minute; 4) + " s";
        $p.scripted.ratio_to_floor; "-"; 0; "max"; $p.scripted.error),
    row("  scripted: main thread wake-ups a second"; f($p.scripted.main_wakeups_per_second; 1); "-"; null; "-"; 0;
        "max"; null),
    row("  scripted: private memory, Pss"; f($p.scripted.private_kb / 1024; 2) + " MB";
        "Pss " + f($p.scripted.pss_kb / 1024; 2) + " MB"; null; "-"; 0; "max"; null),
    row("scan pass, still desktop"; f($scan.real_time; 2) + " us"; "stand-in calls " + f($calls.real_time; 2) + " us";
        $scan.ratio_to_platform_calls; "<= 1.1x"; 1.1; "max"; $scan.error_message),
    row("write-out of 10,000 lines"; f($write.real_time; 1) + " ms"; "gzip -9 " + f($gzip.real_time; 1) + " ms";
        $write.ratio_to_gzip9; "<= 1.05x"; 1.05; "max"; $write.error_message),
    row("upload of 100 files"; f($upload.real_time; 0) + " ms"; "curl tool " + f($upload.curl_ms; 0) + " ms";
        $upload.ratio_to_curl; "<= 1.1x"; 1.1; "max"; $upload.error_message),
    (if $d250 != null and $d1000 != null then
       row("backlog drain, per file at 1000"; f($d1000.real_time / 1000; 2) + " ms";
           "per file at 250 " + f($d250.real_time / 250; 2) + " ms";
           ($d1000.real_time / 1000) / ($d250.real_time / 250); "<= 1.2x (linear)"; 1.2; "max";
           ($d1000.error_message // $d250.error_message)),
       row("  fit of the drain to N (rms)"; f(b("BM_DrainBacklog/iterations:1_RMS").rms | if . == null then null else . * 100 end; 1) + " %";
           "linear fit"; null; "-"; 0; "max"; null)
     else empty end),
    ($all.benchmarks[] | select(.name | startswith("BM_WebsocketServerIncomingMessages/"))
     | (.name | split("/")[1]) as $clients
     | (if $clients == "1" then 150000 else 10000 end) as $least
     | row("extension messages, " + $clients + " client" + (if $clients == "1" then "" else "s" end);
           f(.items_per_second; 0) + " /s"; "target " + ($least | tostring) + " /s"; .items_per_second / $least;
           ">= " + ($least | tostring) + " /s"; 1; "min"; .error_message)),
    row("report to block instruction, 1 client"; f($block.real_time; 0) + " us"; "scan interval 1000000 us";
        $block.real_time / 1000000; "<= 1 interval"; 1; "max"; $block.error_message),
    row("  its 99th percentile"; f($block.p99_us; 0) + " us"; "median " + f($block.p50_us; 0) + " us"; null; "-"; 0;
        "max"; null),
    row("report to block instruction, p99, 8 clients"; f($block8.p99_us; 0) + " us";
        "load " + $load + " on " + $cores + " cores";
        $block8.p99_us / 1000; "<= 1 ms"; 1; "max"; $block8.error_message),
    row("  its median and mean"; f($block8.p50_us; 0) + " us"; "mean " + f($block8.real_time; 0) + " us"; null; "-"; 0;
        "max"; null),
    row("engine only, simulated time: CPU per tracked minute"; f($s.cpu_seconds_per_minute; 5) + " s"; "target 0.0012 s";
        $s.cpu_seconds_per_minute / 0.0012; "<= 0.0012 s"; 1; "max"; null),
    row("engine only, simulated time: private memory"; f($s.private_max_kb / 1024; 2) + " MB"; "target 4 MB";
        $s.private_max_kb / 1024 / 4; "<= 4 MB"; 1; "max"; null),
    row("engine only, simulated time: Pss (largest)"; f($s.pss_max_kb / 1024; 2) + " MB"; "target 7 MB";
        $s.pss_max_kb / 1024 / 7; "<= 7 MB"; 1; "max"; null),
    row("  resident peak (VmHWM)"; f($s.hwm_kb / 1024; 1) + " MB"; "shared library pages included"; null; "-"; 0;
        "max"; null),
    row("  unshared pages (largest)"; f($s.unshared_max_kb / 1024; 1) + " MB";
        "also library pages only here"; null; "-"; 0; "max"; null),
    row("  pages shared with other processes"; f($s.shared_at_pss_max_kb / 1024; 1) + " MB";
        "in the largest Pss sample"; null; "-"; 0; "max"; null),
    row("engine only: live heap growth, half to end"; (($s.live_heap_end_bytes - $s.live_heap_half_bytes) | tostring) + " B";
        "at pass " + ($s.half_pass | tostring) + " " + (($s.live_heap_half_bytes / 1024 | round) | tostring) + " kB";
        $s.live_heap_end_bytes / $s.live_heap_half_bytes; "<= 1.001x (0.1 %)"; 1.001; "max";
        (if $s.files_waiting > 0 then (($s.files_waiting | tostring) + " files not uploaded") else null end)),
    row("  allocator in use, halfway to end"; (($s.in_use_end_bytes - $s.in_use_half_bytes) | tostring) + " B";
        "its per-thread caches included"; $s.in_use_end_bytes / $s.in_use_half_bytes; "-"; 0; "max"; null),
    row("  resident (VmRSS), halfway to end"; (($s.rss_end_kb - $s.rss_half_kb) | tostring) + " kB";
        "at pass " + ($s.half_pass | tostring) + " " + ($s.rss_half_kb | tostring) + " kB"; $s.rss_end_kb / $s.rss_half_kb;
        "-"; 0; "max"; null),
    row("  resident (VmRSS), warm-up to end"; (($s.rss_end_kb - $s.rss_after_warm_up_kb) | tostring) + " kB";
        "after warm-up " + ($s.rss_after_warm_up_kb | tostring) + " kB"; $s.rss_end_kb / $s.rss_after_warm_up_kb;
        "-"; 0; "max"; null)
' "$out/bench.json" > "$out/table.tsv"

echo
awk -F'\t' '
  BEGIN { printf "%-52s %-14s %-30s %-8s %-22s %s\n", "figure", "measured", "reference", "ratio", "target", "met";
          met = 0; rows = 0 }
  { printf "%-52s %-14s %-30s %-8s %-22s %s\n", $1, $2, $3, $4, $5, $6; if ($6 != "-") rows++; if ($6 == "yes") met++ }
  END { printf "\n%d of %d targets met\n", met, rows }
' "$out/table.tsv"

# Memory as a user sees it, in one line.
jq -r '
  "memory: private " + ((.private_max_kb / 1024 * 100 | round) / 100 | tostring) + " MB (target 4), Pss " +
  ((.pss_max_kb / 1024 * 100 | round) / 100 | tostring) + " MB (target 7), resident peak " +
  ((.hwm_kb / 1024 * 10 | round) / 10 | tostring) + " MB (Pss depends on what else maps the same libraries: run on an idle machine)"
' "$out/steady.json"
