// Helpers shared by the files of the raster row library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "raster/dudode.h"

namespace dudode {

// What walking the records of one run-length row found.
enum class EstatFila {
    Sencera,  // the counts made exactly the row
    Curta,    // the bytes ended inside the row
    Malmesa,  // a count passes the row's columns, or a literal block of no cell
};

// Walks the records of one run-length row of `columnes` cells of w bytes
// held in the n bytes at p, giving each run (first cell, count, value) and
// each literal block (first cell, count, values) to the callbacks. The walk
// goes on from byte i and cell fetes, and leaves them at the first record it
// could not take, so a short buffer can be topped up and the walk resumed.
// With farciment, an odd literal block is followed by a padding byte.
template <typename Run, typename Literal>
EstatFila ContinuaFilaRLE(const uint8_t* p, size_t n, unsigned w, int64_t columnes, bool farciment, size_t& i,
                          int64_t& fetes, Run&& run, Literal&& literal)
{
    while (fetes < columnes) {
        if (i >= n)
            return EstatFila::Curta;
        const unsigned compte = p[i];
        if (compte != 0) {
            if (n - i - 1 < w)
                return EstatFila::Curta;
            if (static_cast<int64_t>(compte) > columnes - fetes)
                return EstatFila::Malmesa;
            run(fetes, compte, p + i + 1);
            i += 1 + w;
            fetes += compte;
        } else {
            if (n - i < 2)
                return EstatFila::Curta;
            const unsigned m = p[i + 1];
            if (m == 0 || static_cast<int64_t>(m) > columnes - fetes)
                return EstatFila::Malmesa;
            const size_t bytes = static_cast<size_t>(m) * w + (farciment && (m & 1) ? 1 : 0);
            if (n - i - 2 < bytes)
                return EstatFila::Curta;
            literal(fetes, m, p + i + 2);
            i += 2 + bytes;
            fetes += m;
        }
    }
    return EstatFila::Sencera;
}

// The same from the row's first byte; usats is the row's size when whole.
template <typename Run, typename Literal>
EstatFila RecorreFilaRLE(const uint8_t* p, size_t n, unsigned w, int64_t columnes, bool farciment, size_t& usats,
                         Run&& run, Literal&& literal)
{
    size_t i = 0;
    int64_t fetes = 0;
    const EstatFila estat = ContinuaFilaRLE(p, n, w, columnes, farciment, i, fetes, run, literal);
    if (estat == EstatFila::Sencera)
        usats = i;
    return estat;
}

// The most bytes a run-length row the readers accept can take: every record a
// literal block of one cell (and its padding byte).
inline uint64_t MidaMaximaFilaRLE(int32_t columnes, unsigned w, bool farciment)
{
    return static_cast<uint64_t>(columnes) * (w + 2 + (farciment ? 1 : 0));
}

// An uninitialised buffer, or null when memory runs out.
inline std::unique_ptr<uint8_t[]> NouBuffer(uint64_t n)
{
    if (n > SIZE_MAX / 2)
        return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n == 0 ? 1 : static_cast<size_t>(n)]);
}

inline int64_t DonaPosicio(std::FILE* f) { return static_cast<int64_t>(ftello(f)); }
inline bool PosaPosicio(std::FILE* f, int64_t posicio)
{
    return posicio >= 0 && fseeko(f, static_cast<off_t>(posicio), SEEK_SET) == 0;
}

// The row index found by the detector: the element size (0 none) and the
// offset of its block, which every row start must lie below.
struct IndexFiles {
    int mida_element = 0;
    int64_t bloc = 0;
};
IndexFiles DetectaIndex(std::FILE* fitxer, int32_t files);

// Message of the general catalogue; 1.
int Avisa(int missatge);
// Message 486 with the line; 1.
int ErrorIntern(int linia);

}  // namespace dudode
