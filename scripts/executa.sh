#!/usr/bin/env bash
# Sets up the machine, builds the installer and the packer, packs a sample
# package from files the build makes itself, and installs it unattended.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/prepara.sh
export CCACHE_NOHASHDIR=1
cmake --preset debug
cmake --build --preset debug -j "$(nproc)" --target inst_vx5 empaqueta_vxz
bin="$PWD/build/debug/bin"

# The sample package (scripts/mostra.sh says what it holds).
mostra="$PWD/build/mostra"
bash scripts/mostra.sh "$bin" build/debug/generat/inst_vxr/portada.bmp "$mostra"

# A fresh system root of its own, unless the caller points elsewhere.
if [ -z "${ORVALIS_SISTEMA:-}" ]; then
  export ORVALIS_SISTEMA="$PWD/build/sistema"
  rm -rf "$ORVALIS_SISTEMA"
fi
# Unattended unless the caller chooses a front end (ORVALIS_IU=terminal to
# answer the dialogs, and so choose the language, at the terminal).
export ORVALIS_IU="${ORVALIS_IU:-defecte}"
transcripcio="$PWD/build/transcripcio.txt"
rm -f "$transcripcio"
export ORVALIS_TRANSCRIPCIO="$transcripcio"
# The caller's destination and package, when given, replace the sample's.
desti_arg='/DT=c:\Orvalis'
paquet_arg="Z:$mostra/mostra.vxz"
for arg in "$@"; do
  case "$arg" in
    /DT*|/dt*) desti_arg= ;;
    /*/*) paquet_arg= ;;
    /*|-*) ;;
    *) paquet_arg= ;;
  esac
done
codi=0
"$bin/inst_vx5" ${desti_arg:+"$desti_arg"} ${paquet_arg:+"$paquet_arg"} "$@" || codi=$?

desti="$ORVALIS_SISTEMA/drive_c/Orvalis"
echo "Installed c:\\Orvalis, which is $desti:"
(cd "$desti" && find . -type f | sort) || true
echo "The messages it showed (all it showed is in $transcripcio):"
awk '/^== /{quadre = ($2 == "quadre")} quadre && sub(/^text: /, "  ")' "$transcripcio"
exit "$codi"
