#!/usr/bin/env bash
# Sets up the machine, builds with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/prepara.sh
export CCACHE_NOHASHDIR=1
cmake --preset ci
cmake --build --preset ci -j "$(nproc)"
ctest --preset ci -j "$(nproc)"
# Each fuzz target over its seeds, once each: a repeatable check (a separate
# Clang build in build/fuzz). Longer, mutating runs: scripts/fuzz.sh SECONDS.
FUZZ_JOBS=4 bash scripts/fuzz.sh 0
