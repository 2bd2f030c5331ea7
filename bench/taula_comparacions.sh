#!/usr/bin/env bash
# Runs the comparisons of the project with its peers (every benchmark that
# has some, or those named) from a release build, and prints one Markdown
# table of them: what both do, each side's median time with its least and
# greatest and its processor time, the ratio project/peer of each round
# (median [least–greatest], lower is better), peak memory of each side (a
# "+" marks the rise of the benchmark's own process, for work done inside
# it) and the machine's 1-minute load during the runs.
#   bash bench/taula_comparacions.sh [BUILD_BIN_DIR] [bench_x ...]
set -euo pipefail
bin=${1:-"$(dirname "$0")/../build/release/bin"}
shift || true
if [ $# -gt 0 ]; then
  programes=("$@")
else
  programes=()
  for p in "$bin"/bench_*; do
    [ -x "$p" ] && grep -q "ExecutaComparacio\|proj_s" "$p" 2>/dev/null && programes+=("$(basename "$p")")
  done
fi
taula=$(mktemp)
trap 'rm -f "$taula"' EXIT
export VX_BENCH_TAULA="$taula"
for p in "${programes[@]}"; do
  echo "running $p ($(cut -d' ' -f1-3 /proc/loadavg))" >&2
  "$bin/$p" --benchmark_filter='Contra' --benchmark_color=false >/dev/null || echo "$p failed" >&2
done
echo "| work | project | peer | ratio | peak MB project / peer | load | outputs |"
echo "|---|---|---|---|---|---|---|"
cat "$taula"
