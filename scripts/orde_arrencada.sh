#!/bin/bash
# Writes cmake/orde_arrencada.txt: the functions and the data the tools touch
# at every start (the system root, the catalogue, names, a file read, a file
# written, a message), in the order a start first touches them. The link
# follows it at the front of each tool's code and of each of its data
# sections, so that a start faults in a few pages of each rather than one in
# every stretch of them (on a virtual machine a page fault costs more than
# most of a start's own work). Names missing from a tool, or gone since the
# list was made, are passed over: a stale list costs pages, never
# correctness.
#
#   scripts/orde_arrencada.sh BIN
#
# BIN: the tools of a release build. Needs valgrind (lackey, which traces
# every instruction and every access to memory).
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
"$bin/converteix_raster" escriu jpeg "$d/o.jpg" "$d/pixel.ppm"  # a file written over one that stands
i=0
for cas in "${casos[@]}"; do
  IFS='|' read -r nom args entrada <<<"$cas"
  i=$((i + 1))
  # shellcheck disable=SC2086
  valgrind --tool=lackey --trace-mem=yes --log-file="$d/$i.$nom.lk" \
    "$bin/$nom" $args <"${entrada:-/dev/null}" >/dev/null 2>&1 || true
done

# The symbols of each tool's own image, code and data, first touched first,
# once each, from the start of the tool's own code (what the loader does
# before it is the loader's). Valgrind maps a position-independent program
# at 0x108000.
python3 - "$d" "$llista" "$bin" <<'EOF'
import bisect, glob, subprocess, sys
BASE = 0x108000

def Simbols(programa):
    """(start, end, name) of each symbol of the program, by start. A symbol
    without a size (code written in assembly) reaches the next one."""
    sortida = subprocess.run(["nm", "-S", "-n", "--defined-only", programa],
                             capture_output=True, text=True, check=True).stdout
    simbols = []
    for linia in sortida.splitlines():
        camps = linia.split()
        if len(camps) == 4 and camps[2] in "tTwWdDbBrRvVu":
            inici = int(camps[0], 16)
            simbols.append([inici, inici + int(camps[1], 16), camps[3]])
        elif len(camps) == 3 and camps[1] in "tT":
            simbols.append([int(camps[0], 16), None, camps[2]])
    for s, seguent in zip(simbols, simbols[1:] + [[1 << 64]]):
        if s[1] is None:
            s[1] = seguent[0]
    return [s for s in simbols if s[1] > s[0]]

def Entrada(programa):
    sortida = subprocess.run(["readelf", "-h", programa], capture_output=True, text=True, check=True).stdout
    return int(sortida.split("Entry point address:")[1].split()[0], 16)

noms, vistos = [], set()
for fitxer in sorted(glob.glob(sys.argv[1] + "/*.lk"), key=lambda f: int(f.rsplit("/", 1)[1].split(".")[0])):
    eina = fitxer.rsplit(".", 2)[1]
    programa = sys.argv[3] + "/" + eina
    simbols = Simbols(programa)
    inicis = [s[0] for s in simbols]
    entrada = BASE + Entrada(programa)
    comencat = False
    tocades = set()
    for linia in open(fitxer, errors="replace"):
        # "I  ADDR,SIZE" an instruction; " L ", " S ", " M " a load, a store, both.
        if len(linia) < 5 or linia[1] not in " LSM" or linia[2] != " ":
            continue
        a = int(linia[3:].split(",", 1)[0], 16)
        if not comencat:
            comencat = linia[0] == "I" and a == entrada
            if not comencat:
                continue
        a -= BASE
        if a in tocades:
            continue
        tocades.add(a)
        j = bisect.bisect_right(inicis, a) - 1
        if j >= 0 and a < simbols[j][1] and simbols[j][2] not in vistos:
            vistos.add(simbols[j][2])
            noms.append(simbols[j][2])
    if not comencat:
        sys.exit("%s: %s did not start at %#x" % (fitxer, eina, entrada))
with open(sys.argv[2], "w") as f:
    f.write("# The functions and data the tools touch at every start, first touched\n"
            "# first, for the linker's --symbol-ordering-file. Made by\n"
            "# scripts/orde_arrencada.sh.\n")
    f.write("\n".join(noms) + "\n")
print(len(noms), "symbols")
EOF
