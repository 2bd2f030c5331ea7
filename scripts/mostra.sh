#!/usr/bin/env bash
# Packs the sample package from files the build makes itself:
#   bash scripts/mostra.sh BIN_DIR COVER.bmp OUT_DIR   (writes OUT_DIR/mostra.vxz)
# The message catalogues and the cover picture of the build, the report
# templates of each language in the folder that language's installation moves
# them from (Plantilles, Plantillas, Template), a parameter file for each
# language; the packer adds the installer stamp, dated as the installer beside
# it, so that the installer accepts the package.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 BIN_DIR COVER.bmp OUT_DIR" >&2
  exit 2
fi
bin=$1
portada=$2
mostra=$3
rm -rf "$mostra"
mkdir -p "$mostra/fitxers/Mapes"
cp "$bin"/general.* "$bin"/metadata.* "$mostra/fitxers/"
cp "$portada" "$mostra/fitxers/Mapes/portada.bmp"
for carpeta in Plantilles Plantillas Template; do
  mkdir -p "$mostra/fitxers/$carpeta"
  for plantilla in PlantillaCompleta PlantillaCompletaInterna PlantillaResum; do
    printf '<html><body><h1>%s</h1></body></html>\r\n' "$plantilla" > "$mostra/fitxers/$carpeta/$plantilla.htm"
  done
done
for idioma in pca pes pus; do
  printf '[Orvalis]\r\nIdiomaParametres=%s\r\n' "$idioma" > "$mostra/fitxers/Orvalis.$idioma"
done
"$bin/empaqueta_vxz" "$mostra/mostra.vxz" "$mostra/fitxers"
