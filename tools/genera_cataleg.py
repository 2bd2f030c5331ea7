#!/usr/bin/env python3
"""Generates the message catalogue files from the source tables.

Each table (UTF-8, tab-separated) has the columns: number, name, Catalan,
Spanish, English. Texts are written as they stand between the quotes of a
messages file (backslash escapes included). Out of them come, in code page
1252: NAME.DST (#define lines), NAME.stb (Catalan, the opening language),
NAME.sca, NAME.ses, NAME.sus; one C++ header per catalogue with a constant per
message (missatges/NAME.h), and one source with the placeholder signature of
each text. Every output is rewritten only when its contents change, so that a
new message rebuilds only the code that includes its own catalogue's header.
"""
import re
import sys
from pathlib import Path

RANGS = {"general": (0, 9999), "metadata": (50000, 65535)}
RANG_PRIVAT = (10000, 49999)
ESPECIFICADOR = re.compile(
    r"%([-+ #0]*)(\*|\d+)?(?:\.(\*|\d+))?(hh|h|ll|l|L|z|j|t)?([diouxXeEfFgGaAcsp%])")
# "%m" (as in a label such as "% mode") prints without reading an argument.
SENSE_ARGUMENT = re.compile(r"%[-+ #0]*\d*m")
NOM = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def signatura(text):
    """The placeholders of a format, as the code must fill them."""
    parts = []
    # The catalogue decodes a backslash and a character to that character
    # before the text reaches printf, so "\%" is a bare percent sign.
    decodificat = re.sub(r"\\(.)", r"\1", text)
    # Only the plain forms are allowed, so that the loader's stricter reading
    # of a format always agrees with the signature given here.
    i = decodificat.find("%")
    while i >= 0:
        m = ESPECIFICADOR.match(decodificat, i) or SENSE_ARGUMENT.match(decodificat, i)
        if not m:
            raise ValueError(f"unsupported placeholder at {decodificat[i:i + 6]!r}")
        i = decodificat.find("%", m.end())
    for m in ESPECIFICADOR.finditer(decodificat):
        if m.group(5) == "%":
            continue
        amplada = "*" if m.group(2) == "*" else ""
        precisio = ".*" if m.group(3) == "*" else ""
        parts.append("%" + amplada + precisio + (m.group(4) or "") + m.group(5))
    return "".join(parts)


def llegeix_taula(cami):
    files = []
    for n, linia in enumerate(cami.read_text(encoding="utf-8").splitlines(), 1):
        if not linia.strip() or linia.startswith("#"):
            continue
        camps = linia.split("\t")
        if len(camps) != 5:
            sys.exit(f"{cami}:{n}: expected 5 tab-separated columns, found {len(camps)}")
        numero, nom, ca, es, en = camps
        if not numero.isdigit():
            sys.exit(f"{cami}:{n}: bad number {numero!r}")
        files.append((int(numero), nom, ca, es, en, f"{cami}:{n}"))
    return files


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: genera_cataleg.py OUTPUT_DIR HEADER_DIR CATALOGUE=TABLE[,TABLE...] ...")
    sortida = Path(sys.argv[1])
    capcaleres = Path(sys.argv[2])
    sortida.mkdir(parents=True, exist_ok=True)
    capcaleres.mkdir(parents=True, exist_ok=True)

    signatures = []
    noms_vistos = {}
    for arg in sys.argv[3:]:
        cataleg, taules = arg.split("=", 1)
        baix, alt = RANGS.get(cataleg, RANG_PRIVAT)
        files = []
        for t in taules.split(","):
            files += llegeix_taula(Path(t))
        files.sort()
        constants = []
        numeros = {}
        for numero, nom, ca, es, en, lloc in files:
            if not baix <= numero <= alt:
                sys.exit(f"{lloc}: number {numero} outside {cataleg} range {baix}-{alt}")
            if numero in numeros:
                sys.exit(f"{lloc}: number {numero} already used at {numeros[numero]}")
            numeros[numero] = lloc
            if not NOM.match(nom):
                sys.exit(f"{lloc}: bad message name {nom!r}")
            if nom in noms_vistos:
                sys.exit(f"{lloc}: name {nom} already used at {noms_vistos[nom]}")
            noms_vistos[nom] = lloc
            try:
                sig = signatura(en)
                for idioma, text in (("Catalan", ca), ("Spanish", es)):
                    if signatura(text) != sig:
                        sys.exit(f"{lloc}: {idioma} placeholders {signatura(text)!r} differ from English {sig!r}")
            except ValueError as e:
                sys.exit(f"{lloc}: {e}")
            for text in (ca, es, en):
                try:
                    text.encode("cp1252")
                except UnicodeEncodeError as e:
                    sys.exit(f"{lloc}: text not in code page 1252: {e}")
                if '"' in text.replace('\\"', ""):
                    sys.exit(f"{lloc}: unescaped double quote in {text!r}")
            constants.append((nom, numero))
            if len(sig) >= 24:  # MIDA_SIGNATURA_MISSATGE in general/signatures_missatges.h
                sys.exit(f"{lloc}: the placeholders {sig!r} do not fit a signature record")
            signatures.append((numero, sig))

        definicions = [f"/* {cataleg} catalogue: message names and numbers */\n"]
        definicions += [f"#define {nom} {numero}\n" for numero, nom, *_ in files]
        escriu(sortida / f"{cataleg}.DST", "".join(definicions).encode("cp1252"))
        for extensio, columna in (("stb", 2), ("sca", 2), ("ses", 3), ("sus", 4)):
            linies = [f"/* {cataleg} catalogue */\n"]
            linies += [f"{f[1]},\t\"{f[columna]}\"\n" for f in files]
            escriu(sortida / f"{cataleg}.{extensio}", "".join(linies).encode("cp1252"))

        text = [f"// Generated from recursos/{cataleg}.tsv: do not edit.\n", "#pragma once\n",
                "#include <cstdint>\n\n", "namespace msg {\n"]
        # inline: an unoptimised build emits a plain constant in every object
        # that includes the header, used or not, and the sanitizers register
        # each copy at every process start.
        text += [f"inline constexpr uint16_t {nom} = {numero};\n" for nom, numero in constants]
        text += ["}  // namespace msg\n"]
        escriu(capcaleres / f"{cataleg}.h", "".join(text).encode())

    text = ["// Generated from recursos/*.tsv: do not edit.\n",
            "#include \"general/signatures_missatges.h\"\n\n",
            "namespace {\n",
            "constexpr SignaturaMissatge TAULA[] = {\n"]
    text += [f"    {{{numero}, \"{sig}\"}},\n" for numero, sig in sorted(signatures)]
    text += ["};\n}  // namespace\n\n",
             "constinit const std::span<const SignaturaMissatge> SignaturesMissatges{TAULA};\n"]
    escriu(capcaleres / "signatures.cpp", "".join(text).encode())


def escriu(cami, contingut):
    """Leaves a file that already holds these bytes untouched."""
    if not cami.exists() or cami.read_bytes() != contingut:
        cami.write_bytes(contingut)


if __name__ == "__main__":
    main()
