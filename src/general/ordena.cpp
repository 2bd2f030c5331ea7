/*
 * Sorts, searches and edits arrays of cells of any byte size, seen only through a compare
 * callback, and adds helpers for string lists and the clipboard. Sorting is a quicksort that
 * gathers cells equal to the pivot and hands short ranges to insertion sort. The searches, the
 * merging of repeats and the intersections rely on an array already ordered by the same callback.
 * Searches pass the key as the callback's first argument, which the prefix callbacks depend on.
 */
#include "general/ordena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/majuscules.h"
#include "general/missatge.h"
#include "general/ordena_pista.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/portaretalls.h"

namespace {

// Ranges of at most this many cells are finished by insertion sort.
constexpr size_t CELLES_INSERCIO = 9;
// Bytes swapped at a time for cells of unusual size, so a stack buffer is enough however large the
// cell.
constexpr size_t TROS_INTERCANVI = 256;

// One sort: positions run from 1 to n, as in the description of the method.
struct Ordenacio {
    // Positions start at 1, so cell 1 is at base itself and position 0 must never be turned into
    // an address. Starting at 1 also lets a range end at primer - 1 without wrapping below zero.
    char* base;
    size_t s;
    FuncioComparacio compara;

    char* Cella(size_t i) const { return base + (i - 1) * s; }
    int Compara(size_t i, size_t j) const { return compara(Cella(i), Cella(j)); }
    void Intercanvia(size_t i, size_t j) const
    {
        if (i != j)
            IntercanviaCelles(Cella(i), Cella(j), s);
    }
};

// Sinks each cell leftwards by swaps with its neighbour, so no spare cell is needed. The strict
// test stops at an equal cell, which ends the inner loop early on ordered data.
void OrdenaPerInsercio(const Ordenacio& o, size_t baix, size_t alt)
{
    for (size_t k = baix + 1; k <= alt; ++k)
        for (size_t m = k; m > baix && o.Compara(m - 1, m) > 0; --m)
            o.Intercanvia(m - 1, m);
}

// Median of three positions with at most three comparisons.
size_t Mediana(const Ordenacio& o, size_t a, size_t m, size_t b)
{
    // Gives a position, not a value. With 5, 2, 8 at a, m, b all three tests fail and the answer
    // is a, the place of the 5.
    if (o.Compara(a, m) < 0) {
        if (o.Compara(m, b) < 0)
            return m;
        return o.Compara(a, b) < 0 ? b : a;
    }
    if (o.Compara(b, m) < 0)
        return m;
    return o.Compara(b, a) < 0 ? b : a;
}

// Partitions [baix, alt] around the pivot at baix: smaller cells to the left,
// greater to the right; cells equal to the pivot met by the right-hand scan
// are kept at the end and finally moved next to the pivot. Gives the block of
// equal cells [primer, darrer].
void Particio(const Ordenacio& o, size_t baix, size_t alt, size_t& primer, size_t& darrer)
{
    // Worked case, 5 3 5 8 2: the scans stop at the second 5 and the 2, which change places. The 5
    // now at the end is set aside as equal and 8 stays as greater. The pivot then goes to position
    // 3 (2 3 5 8 5), and swapping 8 with the last 5 gives 2 3 5 5 8, with the equal block at 3 to
    // 4.
    size_t i = baix + 1, j = alt;
    size_t q = alt;  // (q, alt] holds cells equal to the pivot
    for (;;) {
        while (i <= j && o.Compara(i, baix) < 0)
            ++i;
        while (i <= j) {
            int c = o.Compara(j, baix);
            if (c < 0)
                break;
            if (c == 0) {
                // Cell q is either j itself or the last of the greater cells, so the swap keeps
                // the greater cells in one block just before the equal ones.
                o.Intercanvia(j, q);
                --q;
            }
            --j;
        }
        if (i > j)
            break;
        // Cell i is not smaller, cell j is smaller: the right-hand scan looks
        // at the cell it gets again.
        o.Intercanvia(i, j);
        // Cell i now holds the smaller cell and is settled; j stays, as its new cell has not been
        // classed as equal or greater.
        ++i;
    }
    // [baix+1, j] smaller, (j, q] greater, (q, alt] equal.
    o.Intercanvia(baix, j);
    // Only the shorter of the two blocks has to move: with 3 equal and 1 greater, one swap puts
    // the greater cell last. With no equal cells nothing moves.
    size_t iguals = alt - q, majors = q - j;
    for (size_t k = 1, n = std::min(iguals, majors); k <= n; ++k)
        o.Intercanvia(j + k, alt - n + k);
    primer = j;
    darrer = j + iguals;
}

void OrdenaRang(const Ordenacio& o, size_t baix, size_t alt)
{
    while (alt > baix) {
        if (alt - baix < CELLES_INSERCIO) {
            OrdenaPerInsercio(o, baix, alt);
            return;
        }
        // Samples the middle and about the quarter points: for 1 to 10 these are 3, 6 and 8. The
        // median goes to baix, where the partition expects its pivot, so ordered input does not
        // split badly.
        size_t m = (baix + alt + 1) / 2;
        o.Intercanvia(baix, Mediana(o, (baix + m) / 2, m, (alt + m) / 2));
        size_t primer, darrer;
        Particio(o, baix, alt, primer, darrer);
        // The smaller side by recursion, the larger one by the loop.
        if (primer - baix < alt - darrer) {
            // The block of equal cells is already in place and is left out of both sides. As
            // recursion takes the smaller side, its depth grows only with the logarithm of the
            // number of cells.
            OrdenaRang(o, baix, primer - 1);
            baix = darrer + 1;
        } else {
            OrdenaRang(o, darrer + 1, alt);
            alt = primer - 1;
        }
    }
}

// Counts from 0, unlike the member of the same name used in sorting.
const char* Cella(const void* base, size_t i, size_t s) { return static_cast<const char*>(base) + i * s; }

// Adapts the callback to the shared hinted search: each probe compares the key with one cell, and
// the true result reports that the cell could be read.
ResultatCercaPista CercaCelles(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara,
                               ptrdiff_t pista)
{
    return CercaAmbPista(n, pista, [&](ptrdiff_t i, int& c) {
        c = compara(clau, Cella(base, static_cast<size_t>(i), s));
        return true;
    });
}

// The C run time's case-insensitive compare: ASCII letters folded to lower
// case, at most n characters.
int ComparaSenseMajuscules(const char* a, const char* b, size_t n)
{
    // Bytes are compared as unsigned, so accented letters come after ASCII ones. "AB" and "abc"
    // are equal for n = 2; without a limit, the NUL against c makes the first smaller.
    for (size_t i = 0; i < n; ++i) {
        int ca = static_cast<unsigned char>(MinusculaASCII(a[i]));
        int cb = static_cast<unsigned char>(MinusculaASCII(b[i]));
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            break;
    }
    return 0;
}

// Copies the values out because a cell need not be aligned for T. Comparing instead of subtracting
// avoids overflow, as with -2000000000 and 2000000000 in 32 bits.
template <class T>
int ComparaValors(const void* a, const void* b)
{
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x > y ? 1 : (x == y ? 0 : -1);
}

}  // namespace

// --- Sorting -----------------------------------------------------------------

void OrdenaVector(void* base, size_t n, size_t s, FuncioComparacio compara)
{
    // Fewer than two cells need no work, and the callback is then not called.
    if (n < 2 || s == 0)
        return;
    OrdenaRang(Ordenacio{static_cast<char*>(base), s, compara}, 1, n);
}

// The two cells must be the same one or not overlap at all. The common small sizes go through
// integers, copied with memcpy since the addresses may be unaligned.
void IntercanviaCelles(void* a, void* b, size_t s)
{
    if (a == b)
        return;
    char* x = static_cast<char*>(a);
    char* y = static_cast<char*>(b);
    switch (s) {
    case 1:
        std::swap(*x, *y);
        return;
    case 2: {
        uint16_t u, v;
        std::memcpy(&u, x, 2);
        std::memcpy(&v, y, 2);
        std::memcpy(x, &v, 2);
        std::memcpy(y, &u, 2);
        return;
    }
    case 4: {
        uint32_t u, v;
        std::memcpy(&u, x, 4);
        std::memcpy(&v, y, 4);
        std::memcpy(x, &v, 4);
        std::memcpy(y, &u, 4);
        return;
    }
    default: {
        char tros[TROS_INTERCANVI];
        // A cell of 600 bytes goes in pieces of 256, 256 and 88.
        for (size_t fet = 0; fet < s; fet += TROS_INTERCANVI) {
            size_t m = std::min(TROS_INTERCANVI, s - fet);
            std::memcpy(tros, x + fet, m);
            std::memcpy(x + fet, y + fet, m);
            std::memcpy(y + fet, tros, m);
        }
    }
    }
}

// cella_lliure must have room for one cell outside the array. With n = 5, cells 0 and 4 change
// places, then 1 and 3, and the middle one stays.
void InverteixVector(void* base, size_t s, size_t n, void* cella_lliure)
{
    char* b = static_cast<char*>(base);
    for (size_t i = 0, j = n; i + 1 < j; ++i, --j) {
        std::memcpy(cella_lliure, b + i * s, s);
        std::memcpy(b + i * s, b + (j - 1) * s, s);
        std::memcpy(b + (j - 1) * s, cella_lliure, s);
    }
}

// --- Repeated cells ----------------------------------------------------------

int TeElementsRepetits(const void* base, size_t n, size_t s, FuncioComparacio compara)
{
    // Only neighbours are compared, so equal cells that lie apart are not noticed; sort first to
    // find them all.
    for (size_t i = 1; i < n; ++i)
        if (compara(Cella(base, i - 1, s), Cella(base, i, s)) == 0)
            return 1;
    return 0;
}

// Finds the first run of two or more equal neighbours, or with clau the first such run equal to
// the key. When there is none, adreca is null and longitud 0.
int CercaRepetitsConsecutius(const void* base, size_t n, size_t s, FuncioComparacio compara,
                             const void* clau, void*& adreca, size_t& longitud)
{
    for (size_t i = 1; i < n; ++i) {
        const char* c = Cella(base, i, s);
        if (compara(Cella(base, i - 1, s), c) != 0 || (clau && compara(clau, c) != 0))
            continue;
        // In 1 2 2 2 3 the pair is met at i = 2 and final stops at 4, so the run starts at cell 1
        // and its length is 4 - 2 + 1 = 3.
        size_t final = i + 1;
        while (final < n && compara(c, Cella(base, final, s)) == 0)
            ++final;
        adreca = const_cast<char*>(Cella(base, i - 1, s));
        longitud = final - i + 1;
        return 1;
    }
    adreca = nullptr;
    longitud = 0;
    return 0;
}

int CercaPrimerRepetit(const void* base, size_t n, size_t s, FuncioComparacio compara, const void* clau,
                       void*& adreca)
{
    size_t longitud;
    return CercaRepetitsConsecutius(base, n, s, compara, clau, adreca, longitud);
}

// Keeps the first cell of each run and closes the gaps in place. Cells past the new n keep old
// contents, and the memory is not shrunk.
void EliminaRepetitsConsecutius(void* base, size_t& n, size_t s, FuncioComparacio compara)
{
    if (n < 2)
        return;
    char* b = static_cast<char*>(base);
    size_t kept = 1;
    for (size_t i = 1; i < n; ++i) {
        // Compares with the last cell kept, not the previous one read, whose place may already
        // have been overwritten.
        if (compara(b + (kept - 1) * s, b + i * s) == 0)
            continue;
        if (kept != i)
            std::memcpy(b + kept * s, b + i * s, s);
        ++kept;
    }
    n = kept;
}

// --- Binary searches ---------------------------------------------------------

ptrdiff_t CercaPosicioInsercio(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara)
{
    return CercaCelles(clau, base, n, s, compara, -1).index;
}

ptrdiff_t CercaBinariaAmbPista(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara,
                               ptrdiff_t pista)
{
    return CercaCelles(clau, base, n, s, compara, pista).index;
}

ptrdiff_t CercaIndexBinari(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara,
                           ptrdiff_t pista)
{
    ResultatCercaPista r = CercaCelles(clau, base, n, s, compara, pista);
    // The search also gives an index when nothing matches, so igual decides whether it counts as a
    // find.
    return r.igual ? r.index : -1;
}

void* CercaElementAmbPista(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara,
                           ptrdiff_t pista)
{
    ptrdiff_t i = CercaIndexBinari(clau, base, n, s, compara, pista);
    return i < 0 ? nullptr : const_cast<char*>(Cella(base, static_cast<size_t>(i), s));
}

// Plain halving without a hint. With several equal cells it gives whichever it meets first, not
// necessarily the first in order.
void* CercaElementBinari(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara)
{
    const char* inici = static_cast<const char*>(base);
    while (n > 0) {
        const char* mig = inici + (n / 2) * s;
        int c = compara(clau, mig);
        if (c == 0)
            return const_cast<char*>(mig);
        if (c > 0) {
            // The middle cell is left out: of 6 cells the middle is number 3 counting from 0, so 2
            // remain to the right, (6 - 1) / 2, or 3 to the left.
            inici = mig + s;
            n = (n - 1) / 2;
        } else {
            n /= 2;
        }
    }
    return nullptr;
}

// Finds one equal cell, then walks outwards both ways to the ends of its run, so the cost grows
// with the length of the run.
ptrdiff_t CercaRangIguals(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara,
                          ptrdiff_t pista, size_t& nombre)
{
    nombre = 0;
    ptrdiff_t i = CercaIndexBinari(clau, base, n, s, compara, pista);
    if (i < 0)
        return -1;
    size_t primer = static_cast<size_t>(i), final = primer + 1;
    while (primer > 0 && compara(clau, Cella(base, primer - 1, s)) == 0)
        --primer;
    while (final < n && compara(clau, Cella(base, final, s)) == 0)
        ++final;
    nombre = final - primer;
    return static_cast<ptrdiff_t>(primer);
}

// Moves one cell of the array, whose key may have changed, to its ordered place and gives its new
// address. The other cells must already be in order. In 1 2 9 4 5 with the 9 given, nothing before
// it is greater, so it goes to the end: 1 2 4 5 9.
void* InsereixEnVectorOrdenat(void* cella, void* cella_lliure, void* base, size_t n, size_t s,
                              FuncioComparacio compara)
{
    char* b = static_cast<char*>(base);
    char* c = static_cast<char*>(cella);
    size_t i = static_cast<size_t>(c - b) / s;

    // Among the cells before it.
    size_t lloc = static_cast<size_t>(CercaPosicioInsercio(c, b, i, s, compara) + 1);
    if (lloc < i) {
        // The cell is saved first because the shift overwrites it. The shift needs memmove, as
        // source and target overlap.
        std::memcpy(cella_lliure, c, s);
        std::memmove(b + (lloc + 1) * s, b + lloc * s, (i - lloc) * s);
        std::memcpy(b + lloc * s, cella_lliure, s);
        return b + lloc * s;
    }

    // Among the cells after it: the last one not greater than it.
    size_t baix = i + 1, alt = n;  // first cell greater than it lies in [baix, alt]
    while (baix < alt) {
        size_t mig = baix + (alt - baix) / 2;
        if (compara(c, b + mig * s) < 0)
            alt = mig;
        else
            baix = mig + 1;
    }
    // baix is the first greater cell counted with the moved one still in place; taking that one
    // out shifts the target back by one.
    size_t desti = baix - 1;
    if (desti == i)
        return c;
    std::memcpy(cella_lliure, c, s);
    std::memmove(c, c + s, (desti - i) * s);
    std::memcpy(b + desti * s, cella_lliure, s);
    return b + desti * s;
}

// --- Intersections -----------------------------------------------------------

size_t CalculaInterseccioVectors(void* sortida, size_t s, void* primer, size_t n1, void* segon, size_t n2,
                                 FuncioComparacio compara)
{
    // Both input arrays are left sorted, a side effect the caller sees.
    OrdenaVector(primer, n1, s, compara);
    OrdenaVector(segon, n2, s, compara);
    return CalculaInterseccioVectorsOrdenats(sortida, s, primer, n1, segon, n2, compara);
}

size_t CalculaInterseccioVectorsOrdenats(void* sortida, size_t s, const void* primer, size_t n1,
                                         const void* segon, size_t n2, FuncioComparacio compara)
{
    char* sor = static_cast<char*>(sortida);
    size_t trobats = 0;
    // Looks up each cell of segon in primer and copies the match from primer, so results follow
    // segon's order. The bound on trobats means the output needs no more room than the smaller
    // array.
    for (size_t j = 0; j < n2 && trobats < n1; ++j) {
        ptrdiff_t pista = static_cast<ptrdiff_t>(std::min(j, trobats));
        const void* igual = CercaElementAmbPista(Cella(segon, j, s), primer, n1, s, compara, pista);
        if (igual)
            std::memcpy(sor + trobats++ * s, igual, s);
    }
    return trobats;
}

// --- String lists ------------------------------------------------------------

void AlliberaLlistaCadenesIPunter(std::vector<std::string>& llista) { std::vector<std::string>().swap(llista); }

void AlliberaLlistaNomsCompactadaIPunter(std::vector<std::string>& llista)
{
    // Swapping with an empty temporary gives the memory back at once; clear() would keep the
    // capacity.
    std::vector<std::string>().swap(llista);
}

int OrdenaCadenesSenseRepetits(std::vector<std::string>& cadenes)
{
    // Sorting comes first because unique drops only equal neighbours.
    std::sort(cadenes.begin(), cadenes.end());
    cadenes.erase(std::unique(cadenes.begin(), cadenes.end()), cadenes.end());
    try {
        cadenes.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        // By now the list is sorted and free of repeats; only the return of spare memory failed.
        MostraMissatgeSenseMemoria();
        return 0;
    }
    return 1;
}

void AplicaALlistaDobleNul(std::string_view llista, void (*funcio)(std::string_view))
{
    // For "a", NUL, "b", NUL, NUL the function gets a and b, and the empty entry ends the list. A
    // last entry without its NUL runs to the end of the text.
    for (size_t i = 0; i < llista.size() && llista[i] != '\0';) {
        size_t fi = llista.find('\0', i);
        if (fi == std::string_view::npos)
            fi = llista.size();
        funcio(llista.substr(i, fi - i));
        i = fi + 1;
    }
}

int CopiaTextAPortaretalls(const char* text, size_t longitud)
{
    std::string bloc;
    try {
        // Reads longitud characters whether or not a NUL comes earlier, so all of them must be
        // readable.
        bloc.assign(text, longitud);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    // Plain text ends at its first NUL.
    if (size_t fi = bloc.find('\0'); fi != std::string::npos)
        bloc.resize(fi);
    if (PosaTextPortaretalls(bloc) != 0) {
        MostraMissatgeError(stb(0, msg::No_es_pot_obrir_el_portaretalls));
        return 0;
    }
    return 1;
}

// --- Compare callbacks ---------------------------------------------------------

int ComparaPrefixSenseMajuscules(const void* clau, const void* element)
{
    const char* k = static_cast<const char*>(clau);
    // Only the key's length is compared, so the key "ab" equals an element "ABc", and an empty key
    // equals everything. The prefix must be the first argument.
    return ComparaSenseMajuscules(k, static_cast<const char*>(element), std::strlen(k));
}

// The first argument is still the prefix, but the sign is turned round, for arrays in descending
// order.
int ComparaPrefixSenseMajusculesInvers(const void* a, const void* b)
{
    const char* x = static_cast<const char*>(a);
    return ComparaSenseMajuscules(static_cast<const char*>(b), x, std::strlen(x));
}

int ComparaPrefix(const void* a, const void* b)
{
    const char* x = static_cast<const char*>(a);
    return std::strncmp(x, static_cast<const char*>(b), std::strlen(x));
}

// Case-sensitive prefix match with the sign turned round, again taking its length from the first
// argument.
int ComparaPrefixInvers(const void* a, const void* b)
{
    const char* x = static_cast<const char*>(a);
    return std::strncmp(static_cast<const char*>(b), x, std::strlen(x));
}

// The cells hold pointers to text, not the text itself, so each pointer is copied out before the
// strings are compared.
int ComparaPuntersCadena(const void* a, const void* b)
{
    const char *x, *y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return std::strcmp(x, y);
}

int ComparaNomSenseMajuscules(const void* a, const void* b)
{
    const char *x, *y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // SIZE_MAX sets no limit: the comparison ends at the first difference or at the NUL of both.
    return ComparaSenseMajuscules(x, y, SIZE_MAX);
}

int ComparaDoublesCreixent(const void* a, const void* b) { return ComparaValors<double>(a, b); }

int ComparaDoublesDecreixent(const void* a, const void* b)
{
    double x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // Greater values come first, so 7 against 3 gives -1.
    return x > y ? -1 : (x == y ? 0 : 1);
}

int ComparaEntersCreixent(const void* a, const void* b) { return ComparaValors<int32_t>(a, b); }

// Needs its own unsigned type: 4000000000 read as a signed 32-bit value would be negative and come
// before 1.
int ComparaNaturalsCreixent(const void* a, const void* b) { return ComparaValors<uint32_t>(a, b); }
