#!/bin/bash
# Start-up of every tool on an empty task (one small file, a 1x1 image, a
# one-record table, one reference system), as a user runs it, with hyperfine:
# the tools of one build beside another's (say main's and this one's, both
# release builds), each run in a system root that has seen a run before.
# Then the system calls of each run (strace -c -f), and line validation with
# and without the envelope index as processes.
#
#   bench/arrencada_eines.sh BIN_ABANS BIN_DESPRES [RUNS]
#
# Prints Markdown tables: median ms [min-max] of each side with its mean
# processor time (user + system, steadier on a loaded machine), the counts of
# stat, open, getdents, inotify_add_watch and fsync-family calls, the page
# faults of a run (most of what a start costs on a virtual machine, and a
# count that load does not blur), and the ratio of line validation without the
# index to with it.
set -euo pipefail
abans=$(realpath "$1")
despres=$(realpath "$2")
execucions=${3:-30}

d=$(mktemp -d /tmp/vx_arrencada_XXXXXX)
trap 'rm -rf "$d"' EXIT
export ORVALIS_SISTEMA=$d/sistema ORVALIS_IU=defecte

# Fixtures, written with the tools themselves where they can.
printf 'P6\n1 1\n255\n\x80\x80\x80' >"$d/pixel.ppm"
printf '\x05' >"$d/u.img"
printf 'ARC 1.1\0' >"$d/x.arc"
python3 - "$d" <<'EOF'
import struct, sys, math
d = sys.argv[1]
# A table of one record: NOM C10, HAB N8.
camps = [(b"NOM", b"C", 10, 0), (b"HAB", b"N", 8, 0)]
capcalera = struct.pack("<BBBBIHH20x", 3, 126, 1, 1, 1, 32 + 32 * len(camps) + 1, 1 + 18)
for nom, tipus, amplada, decimals in camps:
    capcalera += nom.ljust(11, b"\0") + tipus + b"\0" * 4 + bytes([amplada, decimals]) + b"\0" * 14
open(d + "/t1.dbf", "wb").write(capcalera + b"\r" + b" Lorca        95000" + b"\x1a")
open(d + "/x.arc", "ab").write(struct.pack("<4d2I", 0, 30, 0, 20, 0, 0))
open(d + "/punts.txt", "w").write("0 0 1 0\n")
open(d + "/lonlat.txt", "w").write("3 41\n")
# A meander of 20,000 vertices that never touches itself.
with open(d + "/meandre.txt", "w") as f:
    for i in range(20000):
        f.write("%.17g %.17g\n" % (i * 1.0, 50 * math.sin(i * 0.01)))
EOF

# name|arguments (with {b} the tools' folder... not needed: run from each)|stdin
casos=(
  "converteix_raster|escriu jpeg $d/o.jpg $d/pixel.ppm|"
  "converteix_raster|mides $d/pixel.ppm|"
  "bolca_dbf|$d/t1.dbf|"
  "bd4|minmax $d/t1.dbf HAB|"
  "edita_dbf|cerca $d/t1.dbf NOM Lorca|"
  "cataleg_sr|oficial EPSG:25831|"
  "transforma_punts|EPSG:25831|$d/lonlat.txt"
  "mesura_elipsoide|EPSG:25831 -g|$d/punts.txt"
  "mesura_elipsoide|EPSG:25831 -a|$d/lonlat.txt"
  "bandes|codi 1|"
  "raster_img|llegeix $d/u.img 1 1 1|"
  "remostreja|$d/u.img $d/v.img --mida-origen 1 1|"
  "topologia|capcalera $d/x.arc|"
  "geometria|punts 0 0 1 1|"
  "metadades|doc $d/t1.dbf|"
  "consulta_cgi|a=1|"
)

ordre() {  # folder, case -> the command line (a shell one when it reads stdin)
  local bin=$1 nom args entrada
  IFS='|' read -r nom args entrada <<<"$2"
  if [ -n "$entrada" ]; then
    echo "$bin/$nom $args < $entrada"
  else
    echo "$bin/$nom $args"
  fi
}

# A first run of each makes the system root.
"$abans/bolca_dbf" "$d/t1.dbf" >/dev/null
"$despres/bolca_dbf" "$d/t1.dbf" >/dev/null

mediana() {  # json file, index -> "median [min-max] | mean cpu" in ms
  python3 - "$1" "$2" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]
t = sorted(r["times"])
print("%.1f [%.1f–%.1f] | %.1f" % (r["median"] * 1e3, t[0] * 1e3, t[-1] * 1e3, (r["user"] + r["system"]) * 1e3))
EOF
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| tool, task | before ms, median [min–max] | before cpu ms | after ms | after cpu ms |"
echo "|---|---|---|---|---|"
for cas in "${casos[@]}"; do
  IFS='|' read -r nom args entrada <<<"$cas"
  a=$(ordre "$abans" "$cas")
  b=$(ordre "$despres" "$cas")
  opcions=(-N)
  [ -n "$entrada" ] && opcions=()
  hyperfine "${opcions[@]}" -w 3 -r "$execucions" -i --style none --export-json "$d/h.json" "$a" "$b" >/dev/null 2>&1
  echo "| $nom $args | $(mediana "$d/h.json" 0) | $(mediana "$d/h.json" 1) |" | sed "s|$d/||g"
done

echo
echo "| tool, task | stat before/after | open | getdents | inotify_add_watch | fsync family | page faults |"
echo "|---|---|---|---|---|---|---|"
comptes() {  # command line -> "stat open getdents inotify fsync"
  strace -f -c -o "$d/c.txt" sh -c "exec $1" >/dev/null 2>&1 || true
  python3 - "$d/c.txt" <<'EOF'
import sys
n = {}
for linia in open(sys.argv[1]):
    c = linia.split()
    if len(c) >= 5 and c[-1].isidentifier() and c[3].isdigit():
        n[c[-1]] = int(c[3])
    elif len(c) >= 6 and c[-1].isidentifier() and c[4].isdigit():
        n[c[-1]] = int(c[4])
g = lambda *k: sum(n.get(x, 0) for x in k)
print(g("stat", "lstat", "fstat", "newfstatat", "statx", "access", "faccessat", "faccessat2"),
      g("open", "openat", "openat2"), g("getdents", "getdents64"), g("inotify_add_watch"),
      g("fsync", "fdatasync", "syncfs", "sync_file_range"))
EOF
}
falles() {  # folder, case -> median minor page faults of 5 runs of the tool alone
  local nom args entrada
  IFS='|' read -r nom args entrada <<<"$2"
  python3 - "$1/$nom" "$entrada" $args <<'EOF'
import os, statistics, sys
programa, entrada, arguments = sys.argv[1], sys.argv[2], sys.argv[3:]
# posix_spawn (vfork and exec): the counts are the tool's own, not those of a
# copy of this interpreter.
accions = [(os.POSIX_SPAWN_OPEN, 0, entrada or "/dev/null", os.O_RDONLY, 0),
           (os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
           (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]
n = []
for _ in range(5):
    pid = os.posix_spawn(programa, [programa] + arguments, os.environ, file_actions=accions)
    n.append(os.wait4(pid, 0)[2].ru_minflt)
print(int(statistics.median(n)))
EOF
}
for cas in "${casos[@]}"; do
  IFS='|' read -r nom args entrada <<<"$cas"
  read -r sa oa ga ia fa <<<"$(comptes "$(ordre "$abans" "$cas")")"
  read -r sb ob gb ib fb <<<"$(comptes "$(ordre "$despres" "$cas")")"
  pa=$(falles "$abans" "$cas")
  pb=$(falles "$despres" "$cas")
  echo "| $nom $args | $sa / $sb | $oa / $ob | $ga / $gb | $ia / $ib | $fa / $fb | $pa / $pb |" | sed "s|$d/||g"
done

echo
echo "| line validation, 20,000 vertices, as processes | without index ms | with index ms | ratio |"
echo "|---|---|---|---|"
for bin in "$abans" "$despres"; do
  hyperfine -w 3 -r "$execucions" --style none --export-json "$d/v.json" \
    "$bin/geometria valida 0.001 < $d/meandre.txt" "$bin/geometria valida 0.001 --index < $d/meandre.txt" >/dev/null 2>&1
  python3 - "$d/v.json" "$bin" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
a, b = r[0]["median"], r[1]["median"]
ca, cb = (r[0]["user"] + r[0]["system"]), (r[1]["user"] + r[1]["system"])
print("| %s | %.1f (cpu %.1f) | %.1f (cpu %.1f) | %.1f× (cpu %.1f×) |" % (sys.argv[2], a * 1e3, ca * 1e3, b * 1e3, cb * 1e3, a / b, ca / cb))
EOF
done
