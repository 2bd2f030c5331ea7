#!/usr/bin/env python3
"""The include graph of the folders of src/: one line per pair of folders
(how many #include lines lead from one to the other), then every circle.
Exits 1 when there is a circle."""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s*"([^/"]+)/')


def arestes(src):
    comptes = collections.Counter()
    for carpeta in sorted(os.listdir(src)):
        arrel = os.path.join(src, carpeta)
        if not os.path.isdir(arrel):
            continue
        for dir_actual, _, fitxers in os.walk(arrel):
            for nom in fitxers:
                if not nom.endswith(('.cpp', '.h')):
                    continue
                with open(os.path.join(dir_actual, nom), encoding='latin-1') as f:
                    for linia in f:
                        m = INCLUDE.match(linia)
                        if m and m.group(1) != carpeta and os.path.isdir(os.path.join(src, m.group(1))):
                            comptes[(carpeta, m.group(1))] += 1
    return comptes


def cercles(comptes):
    """Strongly connected sets of more than one folder (Tarjan)."""
    veins = collections.defaultdict(list)
    for a, b in comptes:
        veins[a].append(b)
    index, baix, pila, a_pila, resultat = {}, {}, [], set(), []

    def visita(v):
        index[v] = baix[v] = len(index)
        pila.append(v)
        a_pila.add(v)
        for w in veins[v]:
            if w not in index:
                visita(w)
                baix[v] = min(baix[v], baix[w])
            elif w in a_pila:
                baix[v] = min(baix[v], index[w])
        if baix[v] == index[v]:
            grup = []
            while True:
                w = pila.pop()
                a_pila.discard(w)
                grup.append(w)
                if w == v:
                    break
            if len(grup) > 1:
                resultat.append(sorted(grup))

    for v in sorted(set(veins) | {b for _, b in comptes}):
        if v not in index:
            visita(v)
    return resultat


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'src')
    comptes = arestes(src)
    for (a, b), n in sorted(comptes.items()):
        print(f'{a} -> {b}: {n}')
    trobats = cercles(comptes)
    for grup in trobats:
        print('circle: ' + ' <-> '.join(grup))
    return 1 if trobats else 0


if __name__ == '__main__':
    sys.exit(main())
