#!/usr/bin/env bash
# Sets up the machine, builds with the sanitizers and runs every test, each
# fuzz target over its seeds among them (Fuzz.<target>), and each test
# program once more whole in a random order (PROGRAM.sencer); the last lines
# are the verdict, with every skipped test and its reason. Under CI=true a
# skip fails, but where the machine cannot give what the test needs.
# Longer, mutating fuzz runs: scripts/fuzz.sh SECONDS (a Clang build of its
# own in build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/prepara.sh
export CCACHE_NOHASHDIR=1
cmake --preset ci
cmake --build --preset ci -j "$(nproc)"
registre=build/ci/proves.log
# Where each test program writes what it skipped (tests/comu/principal_proves.cpp).
export VX_OMISSIONS="$PWD/build/ci/omissions"
rm -rf "$VX_OMISSIONS"
mkdir -p "$VX_OMISSIONS"
codi=0
ctest --preset ci -j "$(nproc)" 2>&1 | tee "$registre" || codi=$?

# The verdict, where the user looks: ctest's summary, the tests that failed
# and those skipped.
echo
echo "Tests (the whole log is in $registre):"
sed -n '/tests passed, /,$p' "$registre"
omissions=$(find "$VX_OMISSIONS" -type f -exec cat {} + | sort -u)
if [ -z "$omissions" ]; then
  echo "Skipped tests: 0"
else
  echo "Skipped tests: $(printf '%s\n' "$omissions" | wc -l)"
  printf '  %s\n' "$omissions"
  if [ "${CI:-}" = true ] && printf '%s\n' "$omissions" | grep -qv '\[the machine cannot give it\]$'; then
    echo "Under CI=true a skip fails, but where the machine cannot give what the test needs."
    [ "$codi" -ne 0 ] || codi=1
  fi
fi
exit "$codi"
