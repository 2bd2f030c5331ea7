#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset, Clang with the sanitizers) and runs
# each one for a given time, starting from its seeds and the corpus kept from
# earlier runs.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#   scripts/fuzz.sh --cobertura [TARGET...]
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
#
# --cobertura measures what the seeds reach: the targets are built with
# Clang's source coverage (no sanitizers) in build/cobertura, each runs over
# its seeds once (as the tests Fuzz.TARGET do; with FUZZ_CORPUS=1 over the
# corpus kept in build/fuzz/corpus/TARGET too), and
# build/cobertura/abast.tsv lists every function of src/ with the targets
# whose runs entered it (function, file, targets; none: not reached).
# FUZZ_FUNCIONS="NAME..." prints, for each name, the functions so named
# (their bare name, scope and arguments aside) and the targets reaching them.
set -euo pipefail
cd "$(dirname "$0")/.."
cobertura=0
if [ "${1:-}" = --cobertura ]; then
  cobertura=1
  segons=0
else
  segons="${1:-60}"
fi
shift || true
export CCACHE_NOHASHDIR=1
if [ "$cobertura" = 1 ]; then
  # The targets in the one program the tests Fuzz.TARGET run
  # (executa_llavors), built by Clang with LLVM's coverage counters and
  # without the sanitizers, which would only slow the seeds down here.
  sortida=build/cobertura
  cmake -S . -B "$sortida" -G Ninja -DCMAKE_BUILD_TYPE=Cobertura -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DVX_FUZZ=OFF -DVX_TESTS=ON -DVX_SANITIZERS=OFF -DVX_RUNTIME_CPP_DINS=OFF \
    "-DCMAKE_C_FLAGS_COBERTURA=-O1 -fprofile-instr-generate -fcoverage-mapping" \
    "-DCMAKE_CXX_FLAGS_COBERTURA=-O1 -fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS_COBERTURA=-fprofile-instr-generate \
    -DCMAKE_SHARED_LINKER_FLAGS_COBERTURA=-fprofile-instr-generate >/dev/null
  cmake --build "$sortida" -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target executa_llavors llavors_fuzz
  if [ $# -gt 0 ]; then
    objectius=("$@")
  else
    objectius=()
    for f in tests/fuzz/fuzz_*.cpp; do
      objectius+=("$(basename "$f" .cpp)")
    done
  fi
else
  sortida=build/fuzz
  cmake --preset fuzz >/dev/null
  construeix=(cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}")
  if [ $# -gt 0 ]; then
    # Only the targets named, and their seeds.
    objectius=("$@")
    "${construeix[@]}" --target "${objectius[@]}" llavors_fuzz
  else
    "${construeix[@]}"
    objectius=()
    for f in tests/fuzz/fuzz_*.cpp; do
      objectius+=("$(basename "$f" .cpp)")
    done
  fi
fi
bin=$sortida/fuzz

arrel="$PWD"
bin="$arrel/$bin"
registres="$arrel/$sortida/registres"
perfils="$arrel/$sortida/perfils"
[ "$cobertura" = 1 ] && rm -rf "$perfils" && mkdir -p "$perfils"
mkdir -p "$registres"
executa() {
  local t="$1"
  local carpeta_corpus="$arrel/build/fuzz/corpus/$t" troballes="$arrel/$sortida/troballes/$t"
  local execucio="$arrel/$sortida/execucions/$t"
  mkdir -p "$carpeta_corpus" "$troballes"
  # A fresh launch folder, home and temporary folder for this target alone.
  rm -rf "$execucio"
  mkdir -p "$execucio/actual" "$execucio/casa" "$execucio/tmp"
  local llavors=()
  for d in "tests/fuzz/llavors/$t" "$sortida/llavors/$t"; do
    [ -d "$d" ] && llavors+=("$arrel/$d")
  done
  # The dialog templates of the program are seeds of the template parser.
  [ "$t" = fuzz_plantilles ] && llavors+=("$arrel/recursos/dialegs")
  local durada=(-max_total_time="$segons") corpus=("$carpeta_corpus")
  if [ "$segons" = 0 ]; then
    durada=(-runs=0)
    corpus=()
    [ "$cobertura" = 1 ] && [ "${FUZZ_CORPUS:-0}" = 1 ] && corpus=("$arrel/build/fuzz/corpus/$t")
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
  # Counters of each module (the target, the decoding layer) to a file of
  # its own.
  local perfil=()
  [ "$cobertura" = 1 ] && perfil=("LLVM_PROFILE_FILE=$perfils/$t.%m.profraw")
  local programa=("$bin/$t") opcions=("${durada[@]}" -timeout=20 -rss_limit_mb=2048 -max_len=65536
    -print_final_stats=1 -artifact_prefix="$troballes/")
  if [ "$cobertura" = 1 ]; then
    programa=("$bin/executa_llavors" "$t")
    opcions=()
  fi
  local codi=0
  (cd "$execucio/actual" &&
    HOME="$execucio/casa" TMPDIR="$execucio/tmp" VX_FUZZ_ARRELS="$arrels" exec env "${perfil[@]}" "${programa[@]}" \
      "${corpus[@]}" "${llavors[@]}" "${opcions[@]}" >"$registres/$t.log" 2>&1) || codi=$?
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
  if [ "$(cat "$registres/$t.codi" 2>/dev/null)" = 0 ] && [ "$cobertura" = 1 ]; then
    echo "$t: $(tail -1 "$registres/$t.log")"
  elif [ "$(cat "$registres/$t.codi" 2>/dev/null)" = 0 ]; then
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
    echo "$t: FINDING, see $registres/$t.log and $sortida/troballes/$t/" >&2
    estat=1
  fi
done
if [ "$cobertura" = 1 ]; then
  # Each target's counters merged, then the functions of src/ it entered:
  # one line per function (mangled name, file, 1 when entered).
  abast="$arrel/$sortida/abast"
  rm -rf "$abast"
  mkdir -p "$abast"
  for t in "${noms[@]}"; do
    compgen -G "$perfils/$t.*.profraw" >/dev/null || continue
    llvm-profdata merge -sparse "$perfils/$t".*.profraw -o "$perfils/$t.profdata"
    llvm-cov export -format=text -skip-expansions -instr-profile="$perfils/$t.profdata" "$bin/executa_llavors" |
      /usr/bin/python3 -c '
import json, os, sys
src = sys.argv[1]
for dades in json.load(sys.stdin)["data"]:
    for funcio in dades["functions"]:
        # The build names its sources through its own folder (build/cobertura/../../src).
        fitxers = [os.path.normpath(x) for x in funcio["filenames"] if os.path.normpath(x).startswith(src)]
        if fitxers:
            nom = funcio["name"].split(":")[-1]
            print(nom, os.path.relpath(fitxers[0], os.path.dirname(src.rstrip("/"))), int(funcio["count"] > 0),
                  sep="\t")
' "$arrel/src/" >"$abast/$t.tsv"
  done
  /usr/bin/python3 - "$abast" "$arrel/$sortida/abast.tsv" "${FUZZ_FUNCIONS:-}" <<'PY'
import os, re, subprocess, sys
carpeta, sortida, demanades = sys.argv[1], sys.argv[2], sys.argv[3].split()
abast = {}  # (mangled name, file) -> the targets that entered it
for nom in sorted(os.listdir(carpeta)):
    objectiu = nom[:-len(".tsv")]
    with open(os.path.join(carpeta, nom)) as f:
        for linia in f:
            funcio, fitxer, entrada = linia.rstrip("\n").split("\t")
            objectius = abast.setdefault((funcio, fitxer), set())
            if entrada == "1":
                objectius.add(objectiu)
llegibles = subprocess.run(["llvm-cxxfilt"], input="\n".join(f for f, _ in abast) + "\n", capture_output=True,
                           text=True, check=True).stdout.split("\n")
files = sorted((llegible, fitxer, ",".join(sorted(objectius)) or "none")
               for ((_, fitxer), objectius), llegible in zip(abast.items(), llegibles))
with open(sortida, "w") as f:
    for fila in files:
        f.write("\t".join(fila) + "\n")
def NomNu(llegible):
    # The bare name: no arguments, no template arguments, no scope.
    nom = llegible.split("(")[0]
    while True:
        sense = re.sub(r"<[^<>]*>", "", nom)
        if sense == nom:
            break
        nom = sense
    return nom.split("::")[-1].strip()
for demanat in demanades:
    trobades = [fila for fila in files if NomNu(fila[0]) == demanat]
    if not trobades:
        print(f"{demanat}: no such function in src/")
    for llegible, fitxer, objectius in trobades:
        print(f"{demanat} ({fitxer}): " + ("not reached" if objectius == "none" else f"reached by {objectius}"))
PY
fi
exit $estat
