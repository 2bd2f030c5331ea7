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

# The sample package: the message catalogues and the cover picture of the
# build, the report templates, a parameter file for each language, and the
# installer stamp, dated as the installer itself so that it accepts the package.
mostra="$PWD/build/mostra"
rm -rf "$mostra"
mkdir -p "$mostra/fitxers/Mapes"
cp "$bin"/general.* "$bin"/metadata.* "$mostra/fitxers/"
cp build/debug/generat/inst_vxr/portada.bmp "$mostra/fitxers/Mapes/portada.bmp"
mkdir -p "$mostra/fitxers/Plantilles"
for plantilla in PlantillaCompleta PlantillaCompletaInterna PlantillaResum; do
  printf '<html><body><h1>%s</h1></body></html>\r\n' "$plantilla" > "$mostra/fitxers/Plantilles/$plantilla.htm"
done
for idioma in pca pes pus; do
  printf '[Orvalis]\r\nIdiomaParametres=%s\r\n' "$idioma" > "$mostra/fitxers/Orvalis.$idioma"
done
touch "$mostra/fitxers/INST_VX3.000"
touch -r "$bin/inst_vx5" "$mostra/fitxers/INST_VX3.000"
"$bin/empaqueta_vxz" "$mostra/mostra.vxz" "$mostra/fitxers"

# A fresh system root of its own, unless the caller points elsewhere.
if [ -z "${ORVALIS_SISTEMA:-}" ]; then
  export ORVALIS_SISTEMA="$PWD/build/sistema"
  rm -rf "$ORVALIS_SISTEMA"
fi
export ORVALIS_IU=defecte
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
