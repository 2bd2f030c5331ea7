#!/usr/bin/env bash
# Sets up the machine, builds the installer and every command-line tool
# (optimised), packs a sample package from files the build makes itself, and
# installs it unattended.
# ORVALIS_BIN_DIR=DIR runs the programs already built in DIR (a build's bin
# folder) instead of setting up and building; the sample and the transcript
# then go beside DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${ORVALIS_BIN_DIR:-}" ]; then
  bin=$(cd "$ORVALIS_BIN_DIR" && pwd)
else
  bash scripts/prepara.sh
  export CCACHE_NOHASHDIR=1
  cmake --preset release
  cmake --build --preset release -j "$(nproc)" --target inst_vx5 eines
  bin="$PWD/build/release/bin"
  echo "The command-line tools (README.md says what each does) are in $bin:"
  (cd "$bin" && find . -maxdepth 1 -type f -perm -u+x ! -name '*.so' ! -name inst_vx5 -printf '%f\0' |
    sort -z | xargs -0 ls -C -T 0 -w 100 --)
fi
construccio=$(dirname "$bin")

# The sample package (scripts/mostra.sh says what it holds).
mostra="$construccio/mostra"
bash scripts/mostra.sh "$bin" "$construccio/generat/inst_vxr/portada.bmp" "$mostra"

# A fresh system root of its own, unless the caller points elsewhere.
if [ -z "${ORVALIS_SISTEMA:-}" ]; then
  export ORVALIS_SISTEMA="$construccio/sistema"
  rm -rf "$ORVALIS_SISTEMA"
fi
# Unattended unless the caller chooses a front end (ORVALIS_IU=terminal to
# answer the dialogs, and so choose the language, at the terminal).
export ORVALIS_IU="${ORVALIS_IU:-defecte}"
# The transcript and its paintings go in the build folder, which must be the
# running user's alone (no other user may write it or a folder above it): the
# program refuses a transcript's folder that is not.
transcripcio="$construccio/transcripcio.txt"
rm -f "$transcripcio" "$transcripcio".pintura*.ppm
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

# The folder the installer used: the program folder (control 604) of the last
# folder dialog accepted, as the transcript shows it closing.
carpeta=$(awk '
  /^== / { fi = ($2 == "fi-dialeg"); directori = 0; acceptat = 0; next }
  fi && /^plantilla: DialegDirectori/ && !/AccessosDirectes/ { directori = 1 }
  fi && /^resultat: IDOK$/ { acceptat = 1 }
  fi && directori && acceptat && /^control: 604 edit "/ {
    valor = substr($0, index($0, "\"") + 1)
    sub(/"[^"]*$/, "", valor)
    darrera = ""
    for (i = 1; i <= length(valor); i++) {
      c = substr(valor, i, 1)
      if (c == "\\")
        c = substr(valor, ++i, 1)
      darrera = darrera c
    }
  }
  END { print darrera }' "$transcripcio" 2>/dev/null || true)

# Its Linux folder, as sistema.ini maps the drives (names found without
# regard to case, as the program finds them).
cami_linux() {
  local nom=${1//\\//} arrel resta
  case "$nom" in
    //*)
      resta=${nom#//}
      arrel="$ORVALIS_SISTEMA/unc" ;;
    [A-Za-z]:*)
      local unitat=${nom:0:1}
      arrel=$(awk -F= -v u="${unitat^^}" '
        { sub(/\r$/, "") }
        /^\[/ { seccio = $0; next }
        seccio == "[Unitats]" && toupper($1) == u { sub(/^[^=]*=/, ""); print; exit }' \
        "$ORVALIS_SISTEMA/sistema.ini" 2>/dev/null || true)
      [ -n "$arrel" ] || return 1
      [ "${arrel:0:1}" = / ] || arrel="$ORVALIS_SISTEMA/$arrel"
      resta=${nom:2} ;;
    *) return 1 ;;
  esac
  local tros trobat trossos
  IFS=/ read -r -a trossos <<< "$resta"
  for tros in "${trossos[@]}"; do
    [ -n "$tros" ] || continue
    trobat=$(find "$arrel" -mindepth 1 -maxdepth 1 -iname "$tros" -print -quit 2>/dev/null || true)
    arrel=${trobat:-$arrel/$tros}
  done
  printf '%s\n' "$arrel"
}

[ -n "$carpeta" ] || carpeta='c:\Orvalis'
echo "The messages it showed (all it showed is in $transcripcio):"
awk '/^== /{quadre = ($2 == "quadre")} quadre && sub(/^text: /, "  ")' "$transcripcio"
desti=
if desti=$(cami_linux "$carpeta") && [ -d "$desti" ]; then
  echo "The installation folder $carpeta, which is $desti, holds:"
  (cd "$desti" && find . -type f | sort | sed 's/^/  /')
else
  desti=
fi
# The verdict last, where the user looks.
registre="$ORVALIS_SISTEMA/inst_vx5.log"
if [ "$codi" -eq 0 ] && [ -n "$desti" ]; then
  echo "Installed: inst_vx5 ended with 0, and the files are in $desti ($carpeta to the program)."
elif [ "$codi" -eq 0 ]; then
  echo "Nothing installed: inst_vx5 ended with 0 but made no folder $carpeta."
else
  echo "Not installed: inst_vx5 ended with $codi; the messages above and its log $registre say why."
fi
exit "$codi"
