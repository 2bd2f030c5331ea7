#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset, Clang with the sanitizers) and runs
# each one for a given time, starting from its seeds and the corpus kept from
# earlier runs.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60; 0 runs each seed once and mutates nothing,
# as the tests Fuzz.TARGET do); TARGET names such as fuzz_ini (default:
# every target; named targets are the only ones built). FUZZ_JOBS targets
# run at once (default 1), FUZZ_BUILD_JOBS compile jobs (default: every
# core). New inputs go to build/fuzz/corpus/TARGET, findings (the input that
# failed) to build/fuzz/troballes/TARGET, the log of each run to
# build/fuzz/registres.
# Exit status 1 when any target has a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
segons="${1:-60}"
shift || true
export CCACHE_NOHASHDIR=1
cmake --preset fuzz >/dev/null
bin=build/fuzz/fuzz
if [ $# -gt 0 ]; then
  # Only the targets named, and their seeds.
  objectius=("$@")
  cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target "${objectius[@]}" llavors_fuzz
else
  cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}"
  objectius=()
  for f in tests/fuzz/fuzz_*.cpp; do
    objectius+=("$(basename "$f" .cpp)")
  done
fi

mkdir -p build/fuzz/registres
executa() {
  local t="$1"
  local corpus="build/fuzz/corpus/$t" troballes="build/fuzz/troballes/$t"
  mkdir -p "$corpus" "$troballes"
  local llavors=()
  for d in "tests/fuzz/llavors/$t" "build/fuzz/llavors/$t"; do
    [ -d "$d" ] && llavors+=("$d")
  done
  # The dialog templates of the program are seeds of the template parser.
  [ "$t" = fuzz_plantilles ] && llavors+=(recursos/dialegs)
  local durada=(-max_total_time="$segons")
  if [ "$segons" = 0 ]; then
    durada=(-runs=0)
    corpus=()
  else
    corpus=("$corpus")
  fi
  "$bin/$t" "${corpus[@]}" "${llavors[@]}" "${durada[@]}" -timeout=20 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$PWD/$troballes/" \
    >"build/fuzz/registres/$t.log" 2>&1
}
# Each run leaves its exit status in a file: bash may forget a finished
# background job's status once `jobs` has reported it.
executa_i_desa() {
  local codi=0
  executa "$1" || codi=$?
  echo "$codi" >"build/fuzz/registres/$1.codi"
}

estat=0
noms=()
for t in "${objectius[@]}"; do
  rm -f "build/fuzz/registres/$t.codi"
  executa_i_desa "$t" &
  noms+=("$t")
  while [ "$(jobs -rp | wc -l)" -ge "${FUZZ_JOBS:-1}" ]; do
    sleep 1
  done
done
wait
for t in "${noms[@]}"; do
  if [ "$(cat "build/fuzz/registres/$t.codi" 2>/dev/null)" = 0 ]; then
    resum=$(grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "build/fuzz/registres/$t.log" | tr '\n' ' ')
    cov=$(grep -oE "cov: [0-9]+ ft: [0-9]+" "build/fuzz/registres/$t.log" | tail -1)
    rapidesa=$(grep -oE "exec/s: [0-9]+" "build/fuzz/registres/$t.log" | tail -1)
    echo "$t: ok, $cov, $rapidesa, $resum"
  else
    echo "$t: FINDING, see build/fuzz/registres/$t.log and build/fuzz/troballes/$t/" >&2
    estat=1
  fi
done
exit $estat
