// The search from a hint shared by the searches over cells in memory and over
// records in a file: only the compare of the key with cell i differs.
#pragma once
#include <cstddef>

struct ResultatCercaPista {
    ptrdiff_t index;  // an equal cell, else the last smaller one, else -1
    bool igual;       // the cell at index compared equal
    bool error;       // a cell could not be read: the search failed
};

// compara(i, resultat) compares the key with cell i into resultat and says
// whether the cell could be read. Each cell visited is compared once.
template <class Compara>
ResultatCercaPista CercaAmbPista(size_t n, ptrdiff_t pista, Compara compara)
{
    const ptrdiff_t nombre = static_cast<ptrdiff_t>(n);
    ptrdiff_t baix = -1;  // key not smaller than this cell (-1: before the start)
    ptrdiff_t alt = nombre;  // key smaller than this cell (n: past the end)
    bool igual_baix = false;
    int c;
    if (nombre == 0)
        return {-1, false, false};
    if (pista >= 0 && pista < nombre) {
        if (!compara(pista, c))
            return {-1, false, true};
        if (c < 0) {
            if (pista == 0)
                return {-1, false, false};
            // Gallop towards the start: h-1, h-3, h-7, ...
            alt = pista;
            for (ptrdiff_t pas = 1;; pas *= 2) {
                if (pas > alt) {
                    baix = -1;
                    break;
                }
                ptrdiff_t p = alt - pas;
                if (!compara(p, c))
                    return {-1, false, true};
                if (c >= 0) {
                    baix = p;
                    igual_baix = c == 0;
                    break;
                }
                alt = p;
            }
        } else {
            baix = pista;
            igual_baix = c == 0;
            if (pista == nombre - 1)
                return {pista, igual_baix, false};
            // Gallop towards the end: h+1, h+3, h+7, ...
            for (ptrdiff_t pas = 1;; pas *= 2) {
                if (pas >= nombre - baix) {
                    alt = nombre;
                    break;
                }
                ptrdiff_t p = baix + pas;
                if (!compara(p, c))
                    return {-1, false, true};
                if (c < 0) {
                    alt = p;
                    break;
                }
                baix = p;
                igual_baix = c == 0;
            }
        }
    }
    while (alt - baix > 1) {
        ptrdiff_t mig = baix + (alt - baix) / 2;
        if (!compara(mig, c))
            return {-1, false, true};
        if (c == 0)
            return {mig, true, false};
        if (c < 0) {
            alt = mig;
        } else {
            baix = mig;
            igual_baix = false;
        }
    }
    return {baix, igual_baix, false};
}
