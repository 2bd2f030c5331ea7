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
# Each target runs from an empty folder of its own, build/fuzz/execucions/
# TARGET/actual, with a home, a temporary folder and a folder for its system
# roots of its own: targets check that the folder they were started from
# stays as it was, and runs at once must not see each other's files there.
# A target that leaves anything in that folder has a finding too.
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

arrel="$PWD"
bin="$arrel/$bin"
registres="$arrel/build/fuzz/registres"
mkdir -p "$registres"
executa() {
  local t="$1"
  local carpeta_corpus="$arrel/build/fuzz/corpus/$t" troballes="$arrel/build/fuzz/troballes/$t"
  local execucio="$arrel/build/fuzz/execucions/$t"
  mkdir -p "$carpeta_corpus" "$troballes"
  # A fresh launch folder, home and temporary folder for this target alone.
  rm -rf "$execucio"
  mkdir -p "$execucio/actual" "$execucio/casa" "$execucio/tmp"
  local llavors=()
  for d in "tests/fuzz/llavors/$t" "build/fuzz/llavors/$t"; do
    [ -d "$d" ] && llavors+=("$arrel/$d")
  done
  # The dialog templates of the program are seeds of the template parser.
  [ "$t" = fuzz_plantilles ] && llavors+=("$arrel/recursos/dialegs")
  local durada=(-max_total_time="$segons") corpus=("$carpeta_corpus")
  if [ "$segons" = 0 ]; then
    durada=(-runs=0)
    corpus=()
  fi
  # The folder the target makes its system root in: in memory where the
  # machine has it, as the target would choose, but removed here, since a
  # run stopped by a finding does not remove its root.
  local arrels
  if [ -w /dev/shm ]; then
    arrels=$(mktemp -d "/dev/shm/vx_fuzz_$t.XXXXXX")
  else
    arrels="$execucio/arrels"
    mkdir -p "$arrels"
  fi
  local codi=0
  (cd "$execucio/actual" &&
    HOME="$execucio/casa" TMPDIR="$execucio/tmp" VX_FUZZ_ARRELS="$arrels" exec "$bin/$t" "${corpus[@]}" \
      "${llavors[@]}" "${durada[@]}" -timeout=20 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$troballes/" >"$registres/$t.log" 2>&1) || codi=$?
  rm -rf "$arrels"
  local deixats
  deixats=$(cd "$execucio/actual" && find . -mindepth 1 | head -20)
  if [ -n "$deixats" ]; then
    echo "fuzz.sh: the target left files in its launch folder $execucio/actual:" >>"$registres/$t.log"
    echo "$deixats" >>"$registres/$t.log"
    [ "$codi" = 0 ] && codi=1
  fi
  return "$codi"
}
# Each run leaves its exit status in a file: bash may forget a finished
# background job's status once `jobs` has reported it.
executa_i_desa() {
  local codi=0
  executa "$1" || codi=$?
  echo "$codi" >"$registres/$1.codi"
}

estat=0
noms=()
for t in "${objectius[@]}"; do
  rm -f "$registres/$t.codi"
  executa_i_desa "$t" &
  noms+=("$t")
  while [ "$(jobs -rp | wc -l)" -ge "${FUZZ_JOBS:-1}" ]; do
    sleep 1
  done
done
wait
for t in "${noms[@]}"; do
  if [ "$(cat "$registres/$t.codi" 2>/dev/null)" = 0 ]; then
    resum=$(grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$registres/$t.log" | tr '\n' ' ')
    cov=$(grep -oE "cov: [0-9]+ ft: [0-9]+" "$registres/$t.log" | tail -1)
    rapidesa=$(grep -oE "exec/s: [0-9]+" "$registres/$t.log" | tail -1)
    # The mean over the whole run: the last exec/s libFuzzer prints is its
    # own estimate at that moment.
    execucions=$(grep -oE "^stat::number_of_executed_units: [0-9]+" "$registres/$t.log" | grep -oE "[0-9]+$" || true)
    if [ "$segons" != 0 ] && [ -n "$execucions" ]; then
      rapidesa="$rapidesa, mean $((execucions / segons)) execs/s"
    fi
    echo "$t: ok, $cov, $rapidesa, $resum"
  else
    echo "$t: FINDING, see $registres/$t.log and build/fuzz/troballes/$t/" >&2
    estat=1
  fi
done
exit $estat
