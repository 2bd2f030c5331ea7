#!/usr/bin/env bash
# Sets up the machine, builds the installer and runs it unattended.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/prepara.sh
export CCACHE_NOHASHDIR=1
cmake --preset debug
cmake --build --preset debug -j "$(nproc)" --target inst_vx5
export ORVALIS_IU=defecte
export ORVALIS_SISTEMA="${ORVALIS_SISTEMA:-$PWD/build/sistema}"
transcripcio="$PWD/build/transcripcio.txt"
rm -f "$transcripcio"
export ORVALIS_TRANSCRIPCIO="$transcripcio"
build/debug/bin/inst_vx5 "$@"
cat "$transcripcio"
