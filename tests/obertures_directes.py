#!/usr/bin/env python3
"""Every file the program, its library and its tools open goes through the
platform layer's open and replacement calls (src/plataforma/fitxers.h): there
a link another user made is not followed, only a regular file is read, and a
file gets new contents whole. A direct open anywhere else (a C++ file stream,
fopen, open, openat, creat) fails this check, unless the list below names its
line with the reason it is safe.

Usage: obertures_directes.py SOURCE_ROOT
"""
import bisect
import pathlib
import re
import sys

# (file, text its line holds, why that open is safe). Each entry must still
# name a line: an entry left over fails too.
PERMESES = [
    ("src/inst_vxr/execucio.cpp", "const int carpeta = open(DonaArrelSistema().c_str(), O_RDONLY | O_DIRECTORY",
     "the journal's folder, opened once: the journal is then opened, checked, read and removed relative to it"),
    ("src/inst_vxr/execucio.cpp", "openat(carpeta, NOM_DIARI,",
     "the journal, relative to the system root's handle, never through a link (O_NOFOLLOW), without waiting on a "
     "pipe (O_NONBLOCK); its owner, mode, kind and size are checked on the descriptor before it is read or "
     "appended to; a new one is made 0600"),
    ("src/inst_vxr/execucio.cpp", "open(CarpetaDe(cami).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)",
     "a folder a journal names, opened to look at and remove one entry of it relative to the handle "
     "(fstatat without following, unlinkat); nothing is read or written"),
    ("src/inst_vxr/execucio.cpp", "openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW",
     "a folder below a dead run's private folder, relative to its parent's handle, never through a link, only on "
     "the same file system, to remove what it holds"),
    ("src/inst_vxr/execucio.cpp", "openat(pare, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW",
     "a dead run's private folder, relative to its parent's handle, never through a link; its owner and mode are "
     "checked on the descriptor before anything in it is removed"),
    ("src/inst_vxr/execucio.cpp", "openat(pare, cami.c_str() + barra + 1, O_RDONLY | O_DIRECTORY",
     "a destination folder, from its parent's handle and never through a link, opened to find where its lock "
     "file goes (inside it when no other user can write it); nothing is read or written through it"),
    ("src/inst_vxr/execucio.cpp", "fcntl(tinguda, F_DUPFD_CLOEXEC, 0) : open(arrel.c_str(), O_RDONLY | O_DIRECTORY",
     "the system root, by the handle held since it was checked (by its name only where none is held), which the "
     "run refuses unless no other user owns or can write it or a folder on its path: the folder of the lock "
     "files; a lock file in it is made 0600 without following a link"),
    ("src/inst_vxr/execucio.cpp", "const int fd = open(cami.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);",
     "a file a killed run may have left at the parameter file's name, read to compare with what its journal "
     "noted: never through a link, without waiting on a pipe, only when the descriptor is the very file looked "
     "at (device and inode), regular, and no larger than a parameter file; nothing is written through it"),
    ("src/inst_vxr/descompressio.cpp",
     "const int fd = openat(lloc.dir, lloc.nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);",
     "the installer's copy already in the destination, from the destination's held folder, never through a "
     "link, without waiting on a pipe; kept only when the descriptor shows a regular file of the run's user "
     "with one name, no set-id bit, that no other user can write, and the same bytes; only read"),
    ("src/general/missatge.cpp", "? openat(arrel, cami.c_str() + barra + 1, MODE, 0666)",
     "the installer's log in the system root, from the root's held descriptor: only appended to, never through "
     "a link (O_NOFOLLOW), without waiting on a pipe (O_NONBLOCK), and only a regular, writable file, checked "
     "on the descriptor before the first byte is written"),
    ("src/general/missatge.cpp", ": open(cami.c_str(), MODE, 0666);",
     "a log elsewhere, opened as above: only appended to, never through a link, only a regular file"),
    ("src/general/web.cpp", "int fd = open(carpeta.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);",
     "an unnamed file (O_TMPFILE) for a download's body: it has no name to be reached or left behind, and "
     "reaches the target only through the replacement routine once the answer is whole"),
    ("tools/paquet_escriptor.cpp", "const int fd = openat(*e.carpeta_font, e.nom_font.c_str(),",
     "a file to pack, once, from its folder's descriptor held since the walk found it: never through a link "
     "but one the platform's rule lets the packer follow, non-blocking, and found regular on the descriptor"),
    ("tools/paquet_escriptor.cpp", "const int fd = open(cami.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);",
     "the folder to pack, as its caller named it on the command line (followed as cp follows it); "
     "everything below it is opened from its parent's descriptor"),
    ("tools/paquet_escriptor.cpp", "const int fd_llista = openat(*carpeta, \".\", O_RDONLY | O_DIRECTORY | O_CLOEXEC);",
     "the same folder again, through its own descriptor, for the listing that closedir closes"),
    ("tools/paquet_escriptor.cpp",
     "const int fd = openat(*carpeta, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);",
     "a folder below the packed one, from its parent's descriptor, never through a link"),
    ("src/imatges/dsdk/lti_dsdk.cpp", "im.fd = open(nom, O_RDONLY | O_NONBLOCK | O_CLOEXEC);",
     "the decoding layer's one open, of the name its caller gives: the system's library opens the file through "
     "the platform and gives the name of that descriptor (/proc/self/fd/N), which reaches the file the platform "
     "checked; the layer does not link the platform, and reads only through this descriptor from then on"),
]

# A file stream of the C++ library, or a C or system call that opens by name.
OBERTURA = re.compile(r"\b(?:std::)?[io]?fstream\b|\b(?:fopen|fopen64|freopen|open|openat|openat2|creat)\s*\(")


def SenseComentarisNiTextos(text):
    """The source with comments and the insides of string and character
    literals blanked, every character where it was, so that only code is
    searched and positions stay those of the file."""
    sortida = []
    i, n = 0, len(text)

    def Blanc(final):
        sortida.append("".join("\n" if x == "\n" else " " for x in text[i:final]))
        return final

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            final = text.find("\n", i)
            i = Blanc(n if final < 0 else final)
        elif text.startswith("/*", i):
            final = text.find("*/", i + 2)
            i = Blanc(n if final < 0 else final + 2)
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            obre = text.find("(", i + 2)
            delimitador = text[i + 2:obre]
            final = text.find(")" + delimitador + '"', obre)
            i = Blanc(n if final < 0 else final + len(delimitador) + 2)
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = Blanc(min(j + 1, n))
        else:
            sortida.append(c)
            i += 1
    return "".join(sortida)


def main():
    arrel = pathlib.Path(sys.argv[1])
    fonts = sorted(p for carpeta in ("src", "tools") for p in (arrel / carpeta).rglob("*")
                   if p.suffix in (".c", ".cpp", ".h") and p.is_file())
    fallades = []
    usades = set()
    for font in fonts:
        relatiu = font.relative_to(arrel).as_posix()
        if relatiu.startswith("src/plataforma/"):
            continue
        text = font.read_text(encoding="utf-8", errors="replace")
        codi = SenseComentarisNiTextos(text)
        linies = text.split("\n")
        inicis = [0]
        for linia in linies:
            inicis.append(inicis[-1] + len(linia) + 1)
        for m in OBERTURA.finditer(codi):
            numero = bisect.bisect_right(inicis, m.start()) - 1
            if linies[numero].lstrip().startswith("#include"):
                continue  # a header named, nothing opened
            permesa = [k for k, (fitxer, tros, _) in enumerate(PERMESES)
                       if fitxer == relatiu and inicis[numero] <= text.find(tros, inicis[numero]) < inicis[numero + 1]]
            if permesa:
                usades.update(permesa)
            else:
                fallades.append(f"{relatiu}:{numero + 1}: a file opened outside the platform layer: "
                                f"{linies[numero].strip()}")
    for k, (fitxer, tros, _) in enumerate(PERMESES):
        if k not in usades:
            fallades.append(f"{fitxer}: the allowed open '{tros.splitlines()[0]}' is no longer there: "
                            "drop it from the list")
    for f in fallades:
        print(f)
    if fallades:
        print("Open files through the platform (ObreFitxer, LlegeixFitxerSencer, ReemplacaFitxer...), or add the "
              "line to PERMESES in tests/obertures_directes.py with the reason it is safe.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
