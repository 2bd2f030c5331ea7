#!/usr/bin/env bash
# Sets up the machine, builds with the sanitizers and runs every test, each
# fuzz target over its seeds among them (Fuzz.<target>). CTest's summary is
# the last thing printed. Longer, mutating fuzz runs: scripts/fuzz.sh SECONDS
# (a Clang build of its own in build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/prepara.sh
export CCACHE_NOHASHDIR=1
cmake --preset ci
cmake --build --preset ci -j "$(nproc)"
ctest --preset ci -j "$(nproc)"
