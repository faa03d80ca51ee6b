#!/usr/bin/env bash
# Speed figures of one build, printed so that two builds (before and after a
# change) can be set side by side in docs/performance.md:
#
#   scripts/perf_baseline.sh [--build DIR] [--roms DIR] [--frames N] [--repeat N]
#                            [--no-callgrind] [--no-wall]
#
# 1. The CPU loop alone: zorven-bench's BM_CpuLoop* (median of --repeat
#    repetitions, million emulated CPU cycles per second).
# 2. The whole frame: zorven-run --bench on the built-in demo, an NROM
#    cartridge and an MMC3 cartridge of the outside test set (best of --repeat
#    runs, frames per second).
# 3. Host instructions under callgrind, which do not depend on the machine's
#    load: per frame, as the difference between a run of 600 and one of 100
#    frames divided by 500 (start-up and loading drop out), in total and for
#    CpuRun with everything it calls; and per emulated CPU cycle in one
#    iteration of each CpuLoop benchmark (CpuRun with everything it calls).
#
# Wall-clock figures move with the load of the machine (it is printed); the
# instruction counts are the ones to compare. Needs valgrind and python3.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
roms="$root/../shared/testroms"
frames=3000
repeat=3
callgrind=1
wall=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --roms) roms="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --no-callgrind) callgrind=0; shift ;;
    --no-wall) wall=0; shift ;;
    -h|--help) sed -n '2,20s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "perf_baseline.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

run="$build/runner/zorven-run"
bench="$build/bench/zorven-bench"
for prog in "$run" "$bench"; do
  if [ ! -x "$prog" ]; then
    echo "perf_baseline.sh: $prog is missing (build it first: ninja -C $build zorven-run zorven-bench)" >&2
    exit 2
  fi
done

# The cartridges: label and path (an empty path is the built-in demo).
games=("built-in demo|" "NROM cpu/nestest/nestest.nes|$roms/cpu/nestest/nestest.nes"
       "MMC3 demos/max-300.nes|$roms/demos/max-300.nes")
for g in "${games[@]}"; do
  path="${g#*|}"
  if [ -n "$path" ] && [ ! -f "$path" ]; then
    echo "perf_baseline.sh: $path is missing (give the test cartridge folder with --roms)" >&2
    exit 2
  fi
done

commit="$(git -C "$root" rev-parse --short HEAD)"
git -C "$root" diff --quiet HEAD -- core bench runner CMakeLists.txt 2>/dev/null || commit="$commit (with uncommitted changes)"
echo "commit: $commit"
echo "build: $build ($(grep -m1 '^CMAKE_BUILD_TYPE:' "$build/CMakeCache.txt" 2>/dev/null | cut -d= -f2))"
echo "compiler: $(grep -m1 '^CMAKE_CXX_COMPILER:' "$build/CMakeCache.txt" 2>/dev/null | cut -d= -f2)"
echo "host: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

if [ "$wall" = 1 ]; then
  echo
  echo "## CPU loop (zorven-bench, median of $repeat)"
  echo
  "$bench" --benchmark_filter='^BM_CpuLoop' --benchmark_repetitions="$repeat" \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$tmp/bench.json" 2>/dev/null
  python3 - "$tmp/bench.json" <<'EOF'
import json, sys
print("| benchmark | million CPU cycles/s |")
print("|---|---|")
runs = json.load(open(sys.argv[1]))["benchmarks"]
# One repetition gives no aggregates, only the run itself.
medians = [b for b in runs if b.get("aggregate_name") == "median"] or runs
for b in medians:
    print(f"| {b['run_name']} | {b['items_per_second'] / 1e6:.0f} |")
EOF

  echo
  echo "## Whole frame (zorven-run --bench --frames $frames, best of $repeat)"
  echo
  echo "| cartridge | frames/s | ns per CPU cycle |"
  echo "|---|---|---|"
  for g in "${games[@]}"; do
    label="${g%%|*}"; path="${g#*|}"
    best=""
    for _ in $(seq "$repeat"); do
      out="$("$run" --bench --frames "$frames" ${path:+"$path"})"
      fps="$(sed -n 's/^frames\/s: //p' <<<"$out")"
      ns="$(sed -n 's/^ns\/cycle: //p' <<<"$out")"
      if [ -z "$best" ] || python3 -c "import sys; sys.exit(not $fps > ${best%% *})"; then
        best="$fps $ns"
      fi
    done
    printf '| %s | %.0f | %s |\n' "$label" "${best%% *}" "${best##* }"
  done
fi

if [ "$callgrind" = 1 ]; then
  command -v valgrind >/dev/null || { echo "perf_baseline.sh: valgrind is missing" >&2; exit 2; }
  # Instructions of a callgrind run: the total, and with --toggle-collect the
  # instructions spent inside the named function and everything it calls.
  collected() {  # collected OUTFILE [valgrind options...] -- program...
    local out=$1; shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>"$out" >/dev/null
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out"
  }
  echo
  echo "## Host instructions per frame (callgrind, (600 frames - 100 frames) / 500)"
  echo
  echo "| cartridge | whole frame | CpuRun and its callees |"
  echo "|---|---|---|"
  for g in "${games[@]}"; do
    label="${g%%|*}"; path="${g#*|}"
    declare -A ir=()
    for n in 100 600; do
      ir[all$n]="$(collected "$tmp/cg" "$run" --bench --frames "$n" ${path:+"$path"})"
      ir[cpu$n]="$(collected "$tmp/cg" --collect-atstart=no --toggle-collect='CpuRun*' \
        "$run" --bench --frames "$n" ${path:+"$path"})"
    done
    python3 -c "print('| $label | %.3f M | %.3f M |' % ((${ir[all600]} - ${ir[all100]}) / 500e6, (${ir[cpu600]} - ${ir[cpu100]}) / 500e6))"
    unset ir
  done

  echo
  echo "## Host instructions per emulated CPU cycle in the CpuLoop benchmarks (callgrind, CpuRun and its callees)"
  echo
  echo "| benchmark | instructions per CPU cycle |"
  echo "|---|---|"
  for name in BM_CpuLoopFromRom BM_CpuLoopFromRam BM_CpuLoopFromRomIrqMasked; do
    # A minimum time this short stops the benchmark after its first
    # iteration (262 scanlines of 341 dots, one frame), so the count is the
    # same on every run; the JSON report gives the cycles it emulated (items
    # per second times the CPU time it took).
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no --toggle-collect='CpuRun*' \
      "$bench" --benchmark_filter="^$name\$" --benchmark_format=json --benchmark_min_time=0.000001 \
      >"$tmp/cg.json" 2>"$tmp/cg"
    count="$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/cg")"
    python3 - "$tmp/cg.json" "$count" "$name" <<'EOF'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
cycles = b["items_per_second"] * b["cpu_time"] * unit * b["iterations"]
print(f"| {sys.argv[3]} | {int(sys.argv[2]) / cycles:.2f} |")
EOF
  done
fi
echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
