#!/bin/bash
# Writes cmake/orde_arrencada.txt: the functions the tools run at every start
# (the system root, the catalogue, names, a file read, a file written, a
# message), which the link puts together at the front of each tool's code, so
# that a start touches a few pages of code rather than one in every stretch
# of it. Names missing from a tool, or gone since the list was made, are
# passed over: a stale list costs pages, never correctness.
#
#   scripts/orde_arrencada.sh BIN
#
# BIN: the tools of a release build. Needs valgrind (callgrind).
set -euo pipefail
bin=$(realpath "$1")
llista=$(dirname "$(realpath "$0")")/../cmake/orde_arrencada.txt

d=$(mktemp -d /tmp/vx_orde_XXXXXX)
trap 'rm -rf "$d"' EXIT
export ORVALIS_SISTEMA=$d/sistema ORVALIS_IU=defecte
printf 'P6\n1 1\n255\n\x80\x80\x80' >"$d/pixel.ppm"
printf '3 41\n' >"$d/lonlat.txt"
python3 - "$d" <<'EOF'
import struct, sys
# A table of one record: NOM C10.
capcalera = struct.pack("<BBBBIHH20x", 3, 126, 1, 1, 1, 32 + 32 + 1, 1 + 10)
capcalera += b"NOM".ljust(11, b"\0") + b"C" + b"\0" * 4 + bytes([10, 0]) + b"\0" * 14
open(sys.argv[1] + "/t1.dbf", "wb").write(capcalera + b"\r" + b" Lorca     " + b"\x1a")
EOF
# tool|arguments|stdin: the start of a run that reads a file, one that
# writes one, one that shows a message, one that reads the reference systems.
casos=(
  "converteix_raster|escriu jpeg $d/o.jpg $d/pixel.ppm|"
  "converteix_raster|mides $d/pixel.ppm|"
  "converteix_raster|mides $d/absent.jpg|"
  "bolca_dbf|$d/t1.dbf|"
  "cataleg_sr|oficial EPSG:25831|"
  "transforma_punts|EPSG:25831|$d/lonlat.txt"
  "geometria|punts 0 0 1 1|"
)
"$bin/bolca_dbf" "$d/t1.dbf" >/dev/null  # the system root, as a later run finds it
i=0
for cas in "${casos[@]}"; do
  IFS='|' read -r nom args entrada <<<"$cas"
  i=$((i + 1))
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --demangle=no --compress-strings=no --callgrind-out-file="$d/$i.$nom.cg" \
    "$bin/$nom" $args <"${entrada:-/dev/null}" >/dev/null 2>&1 || true
done

# The symbols of each tool's own code, first seen first, once each.
python3 - "$d" "$llista" <<'EOF'
import glob, sys
noms, vistos = [], set()
for fitxer in sorted(glob.glob(sys.argv[1] + "/*.cg"), key=lambda f: int(f.rsplit("/", 1)[1].split(".")[0])):
    eina = fitxer.rsplit(".", 2)[1]
    objecte = None
    for linia in open(fitxer, errors="replace"):
        linia = linia.rstrip("\n")
        if linia.startswith("ob="):
            objecte = linia[3:]
        elif linia.startswith("fn=") and objecte and objecte.endswith("/" + eina):
            nom = linia[3:].split("'")[0]
            # Code without a symbol (PLT stubs) and valgrind's own labels.
            if nom.startswith("0x") or nom.startswith("(") or " " in nom:
                continue
            if nom not in vistos:
                vistos.add(nom)
                noms.append(nom)
with open(sys.argv[2], "w") as f:
    f.write("# The functions the tools run at every start, for the linker's\n"
            "# --symbol-ordering-file. Made by scripts/orde_arrencada.sh.\n")
    f.write("\n".join(noms) + "\n")
print(len(noms), "functions")
EOF
