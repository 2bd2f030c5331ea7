#!/usr/bin/env bash
# Sets up the machine, builds with the sanitizers and runs every test, each
# fuzz target over its seeds among them (Fuzz.<target>); the last lines are
# the verdict. Longer, mutating fuzz runs: scripts/fuzz.sh SECONDS (a Clang
# build of its own in build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/prepara.sh
export CCACHE_NOHASHDIR=1
cmake --preset ci
cmake --build --preset ci -j "$(nproc)"
registre=build/ci/proves.log
codi=0
ctest --preset ci -j "$(nproc)" 2>&1 | tee "$registre" || codi=$?

# The verdict, where the user looks: ctest's summary and the tests that failed.
echo
echo "Tests (the whole log is in $registre):"
sed -n '/tests passed, /,$p' "$registre"
exit "$codi"
